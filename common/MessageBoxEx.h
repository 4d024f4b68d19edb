// The modal prompt of both programs: a frameless skinned window with a title row, a centred message
// and up to two buttons. Its control tree is built in code; its images come from the skin archive
// registered with the kit ("bk/child_wnd_bk.png", "btn/close_btn.png",
// "btn/download_new_version_btn.png", "btn/chat_official_btn.png").
#pragma once

#include "DuiLib.h"

#include <string>

enum EMsgBoxExButtons {
    MSGBOXEX_NO_BUTTON = 0,
    MSGBOXEX_OK = 1,
    MSGBOXEX_OK_CANCEL = 2,
};

enum EMsgBoxExResult {
    MSGBOXEX_RESULT_CLOSE = 0,
    MSGBOXEX_RESULT_OK = 1,
    MSGBOXEX_RESULT_CANCEL = 2,
};

// Which program's prompt is shown; each program sets its own at start-up (the updater's is the
// default). The uninstaller's has a drop shadow, a tinted background, a wider title, a taller
// button row without the blank band below it, the tool-window style, its own window text, and no
// official-site link.
enum EMsgBoxExVariant {
    MSGBOXEX_VARIANT_UPDATER = 0,
    MSGBOXEX_VARIANT_UNINSTALLER = 1,
};
void SetMessageBoxExVariant(EMsgBoxExVariant variant);
EMsgBoxExVariant GetMessageBoxExVariant();

// Shows the prompt modally on the calling (UI) thread: owner (may be NULL) is disabled meanwhile
// and every message of the thread keeps being dispatched. Returns how the prompt was closed
// (EMsgBoxExResult): 0 close button, Esc, the system close command, or no window; 1 "ok_btn";
// 2 "cancel_btn". Returns only after the prompt's window is gone.
int ShowMessageBoxEx(HWND owner, const std::wstring& title, const std::wstring& text, bool showIcon, int buttonMode,
                     const std::wstring& okText, const std::wstring& cancelText, int width, int height);

// Closes every prompt the calling thread has open, as their close buttons would: each of their
// ShowMessageBoxEx calls returns MSGBOXEX_RESULT_CLOSE once its loop has seen the close. UI thread.
void CloseOpenPrompts();

class CMessageBoxExWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
public:
    // Copies the texts; creates no window.
    CMessageBoxExWnd(const std::wstring& title, const std::wstring& text, bool showIcon, int buttonMode,
                     const std::wstring& okText, const std::wstring& cancelText);
    // Frees the texts, then the manager with the control tree; destroys no window.
    ~CMessageBoxExWnd();

    const wchar_t* GetClassNameToRegister() const override;
    // CS_DBLCLKS.
    UINT GetClassStyleBits() const override;
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnNotify(DuiLib::CNotifyMessage& msg) override;

private:
    LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT OnNcHitTest(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    void OnWindowInit();
    // The prompt's control tree; the caller owns it until it becomes the manager's root.
    DuiLib::CVerticalLayoutUI* BuildLayout();

    DuiLib::CWindowManagerUI m_windowManager;
    DuiLib::CWideString m_strTitle;
    DuiLib::CWideString m_strText;
    bool m_bShowIcon;
    int m_nButtonMode;
    DuiLib::CWideString m_strOkText;
    DuiLib::CWideString m_strCancelText;
};
