/*
 * Shows the skinned modal prompt and closes it again. ShowMessageBoxEx builds a CMessageBoxExWnd
 * on its own stack, creates its window and runs a modal loop until a click, Esc or the system
 * close command posts a close code. On WM_CREATE the window strips its caption, binds the manager
 * and builds the control tree in code. The "windowinit" notification then centres the window and
 * shows the buttons that the mode asks for. g_variant is shared by every prompt of the program,
 * and CloseOpenPrompts finds open prompts by their registered class name.
 */
#include "MessageBoxEx.h"

#include "BuildSettings.h"

#include <shellapi.h>

#include <cwchar>

using namespace DuiLib;

namespace {

// This is read each time a prompt is created or built, and on every cancel click, so a change made
// while a prompt is open affects that prompt's later cancel clicks.
EMsgBoxExVariant g_variant = MSGBOXEX_VARIANT_UPDATER;

// CloseOpenPrompts compares window class names against this string, so only windows registered
// under it are closed.
const wchar_t kPromptClass[] = L"CMessageBoxExWnd";
const DWORD kPromptStyle = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION;
// The top 50 pixels of the window become the manager's caption area in OnCreate, which OnNcHitTest
// relies on for dragging.
const int kCaptionBottom = 50;

bool IsUninstaller() { return g_variant == MSGBOXEX_VARIANT_UNINSTALLER; }

const wchar_t* PromptWindowText() { return IsUninstaller() ? L"Lurin加速器卸载向导" : L"更新提示"; }

// The new control is handed to parent's AppendChild, and nothing here deletes it afterwards.
template <typename Control>
Control* Append(IContainerUI* parent)
{
    Control* control = new Control;
    parent->AppendChild(control);
    return control;
}

}  // namespace

void SetMessageBoxExVariant(EMsgBoxExVariant variant) { g_variant = variant; }

EMsgBoxExVariant GetMessageBoxExVariant() { return g_variant; }

int ShowMessageBoxEx(HWND owner, const std::wstring& title, const std::wstring& text, bool showIcon, int buttonMode,
                     const std::wstring& okText, const std::wstring& cancelText, int width, int height)
{
    CMessageBoxExWnd prompt(title, text, showIcon, buttonMode, okText, cancelText);
    // The window is created at 0,0 and only moved into place later by CenterOnOwnerOrWorkArea.
    // WS_EX_TOOLWINDOW keeps the uninstaller's prompt off the taskbar.
    prompt.RegisterAndCreate(owner, PromptWindowText(), kPromptStyle, IsUninstaller() ? WS_EX_TOOLWINDOW : 0, 0, 0,
                             width, height, nullptr);
    const UINT code = prompt.RunModalLoopEx(true, false);
    // A WM_QUIT ends the loop with the window still there; it must go before the object does.
    if (HWND left = prompt.GetWindowHandle()) {
        DestroyWindow(left);
    }
    return static_cast<int>(code);
}

namespace {

// EnumThreadWindows calls this for each top-level window of the thread. It returns TRUE every
// time, so every matching prompt is reached, not only the first one.
BOOL CALLBACK ClosePromptWindow(HWND window, LPARAM)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (wcscmp(name, kPromptClass) == 0)
        PostMessageW(window, WM_CLOSE, MSGBOXEX_RESULT_CLOSE, 0);
    return TRUE;
}

}  // namespace

void CloseOpenPrompts() { EnumThreadWindows(GetCurrentThreadId(), &ClosePromptWindow, 0); }

CMessageBoxExWnd::CMessageBoxExWnd(const std::wstring& title, const std::wstring& text, bool showIcon,
                                   int buttonMode, const std::wstring& okText, const std::wstring& cancelText)
    : m_strTitle(title), m_strText(text), m_bShowIcon(showIcon), m_nButtonMode(buttonMode), m_strOkText(okText),
      m_strCancelText(cancelText)
{
}

CMessageBoxExWnd::~CMessageBoxExWnd() = default;

const wchar_t* CMessageBoxExWnd::GetClassNameToRegister() const { return kPromptClass; }

UINT CMessageBoxExWnd::GetClassStyleBits() const { return CS_DBLCLKS; }

LRESULT CMessageBoxExWnd::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    BOOL handled = TRUE;
    switch (msg) {
    case WM_CREATE:
        return OnCreate(msg, wParam, lParam, handled);
    case WM_NCHITTEST:
        return OnNcHitTest(msg, wParam, lParam, handled);
    // Returning 0 for these messages leaves no system frame: the client area fills the whole
    // window and nothing is painted outside it. A double-click on the drag area also cannot
    // maximize the window.
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCLBUTTONDBLCLK:
        return 0;
    case WM_KEYDOWN:
        // Keys never reach the controls: Enter and Space press no button.
        if (wParam == VK_ESCAPE) {
            PostClose(MSGBOXEX_RESULT_CLOSE);
        }
        return 0;
    case WM_SYSCOMMAND:
        // The system keeps its own bits in the low four bits of wParam, so they are masked off
        // before comparing. For example, a value of 0xF061 still counts as SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            PostClose(MSGBOXEX_RESULT_CLOSE);
            return 0;
        }
        // Alt and F10 would otherwise open the system menu of a window that has no frame.
        if ((wParam & 0xFFF0) == SC_KEYMENU) {
            return 0;
        }
        // Other system commands go straight to the base class, never to the manager.
        return CWindowWnd::OnWindowMessage(msg, wParam, lParam);
    default:
        break;
    }
    LRESULT result = 0;
    // The manager gets the first chance at every other message; the base class handles only what
    // the manager leaves.
    if (m_windowManager.DispatchWindowMessage(msg, wParam, lParam, result)) {
        return result;
    }
    return CWindowWnd::OnWindowMessage(msg, wParam, lParam);
}

LRESULT CMessageBoxExWnd::OnCreate(UINT, WPARAM, LPARAM, BOOL&)
{
    const HWND window = GetWindowHandle();
    LONG style = GetWindowLongW(window, GWL_STYLE);
    // kPromptStyle creates the window with WS_CAPTION; removing it here leaves the skin as the
    // only frame.
    style &= ~WS_CAPTION;
    style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    SetWindowLongW(window, GWL_STYLE, style);

    m_windowManager.BindToWindow(window, nullptr);
    m_windowManager.SetCaptionArea(RECT{0, 0, 0, kCaptionBottom});
    if (IsUninstaller()) {
        m_windowManager.SetShadowSize(10);
        m_windowManager.SetShadowColor(0x80000000);
    }
    // The tree must be built after BindToWindow, and it becomes the manager's root only here.
    m_windowManager.SetRootControl(BuildLayout());
    m_windowManager.SetLayeredImage(L"");
    m_windowManager.AddNotifyListener(this);
    return 0;
}

LRESULT CMessageBoxExWnd::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    return HitTestCaption(m_windowManager, lParam, {L"Button"});
}

void CMessageBoxExWnd::OnNotify(CNotifyMessage& msg)
{
    if (msg.Type.Equals(L"windowinit")) {
        OnWindowInit();
        return;
    }
    if (!msg.Type.Equals(L"click") || !msg.Sender) {
        return;
    }
    const CWideString& name = msg.Sender->GetName();
    if (name.Equals(L"close_btn")) {
        PostClose(MSGBOXEX_RESULT_CLOSE);
    } else if (name.Equals(L"ok_btn")) {
        PostClose(MSGBOXEX_RESULT_OK);
    } else if (name.Equals(L"cancel_btn")) {
        // In the updater, a cancel button whose text contains 官网 also opens
        // VEMO_OFFICIAL_SITE_URL. The prompt still closes with the cancel result either way.
        if (!IsUninstaller() && msg.Sender->GetText().Find(L"官网") >= 0) {
            ShellExecuteW(nullptr, L"open", VEMO_OFFICIAL_SITE_URL, L"", L"", SW_SHOWNORMAL);
        }
        PostClose(MSGBOXEX_RESULT_CANCEL);
    }
}

void CMessageBoxExWnd::OnWindowInit()
{
    CenterOnOwnerOrWorkArea();
    // Mode 2 shows ok, the gap and cancel; mode 1 shows ok alone; mode 0 and any other value show
    // no button at all.
    const bool twoButtons = m_nButtonMode == MSGBOXEX_OK_CANCEL;
    const bool okButton = m_nButtonMode == MSGBOXEX_OK || twoButtons;
    m_windowManager.FindControlByName(L"waring_ico_ver")->SetVisible(m_bShowIcon);
    m_windowManager.FindControlByName(L"ok_btn")->SetVisible(okButton);
    m_windowManager.FindControlByName(L"cancel_btn")->SetVisible(twoButtons);
    m_windowManager.FindControlByName(L"mid_ctr")->SetVisible(twoButtons);
}

CVerticalLayoutUI* CMessageBoxExWnd::BuildLayout()
{
    const bool uninstaller = IsUninstaller();
    CVerticalLayoutUI* root = new CVerticalLayoutUI;
    root->SetBkImage(L"file='bk/child_wnd_bk.png' corner='10,40,10,10'");
    root->SetBkColor(uninstaller ? 0x30000000 : 0);

    // The root holds, in order: a 40-pixel title row, the message row, the button row and, in the
    // updater only, a blank band at the bottom.
    CHorizontalLayoutUI* titleRow = Append<CHorizontalLayoutUI>(root);
    titleRow->SetFixedHeight(40);
    CLabelUI* title = Append<CLabelUI>(titleRow);
    title->SetName(L"title_lab");
    title->SetFixedWidth(uninstaller ? 280 : 260);
    title->SetFixedHeight(40);
    title->SetTextColor(0xFFFFFFFF);
    title->SetText(m_strTitle);
    title->SetAttribute(L"textpadding", L"15,0,0,0");
    CButtonUI* close = Append<CButtonUI>(titleRow);
    close->SetName(L"close_btn");
    close->SetFixedWidth(20);
    close->SetFixedHeight(20);
    close->SetNormalImage(L"file='btn/close_btn.png'");
    close->SetHotImage(L"file='btn/close_btn.png'");
    close->SetPadding(RECT{0, 10, 0, 0});

    CHorizontalLayoutUI* messageRow = Append<CHorizontalLayoutUI>(root);
    messageRow->SetAttribute(L"inset", L"15,0,15,0");
    // This is the icon slot: it is 1 pixel wide and hidden until OnWindowInit applies m_bShowIcon.
    CVerticalLayoutUI* icon = Append<CVerticalLayoutUI>(messageRow);
    icon->SetName(L"waring_ico_ver");
    icon->SetFixedWidth(1);
    icon->SetVisible(false);
    CLabelUI* content = Append<CLabelUI>(messageRow);
    content->SetName(L"content_lab");
    content->SetEnabledEffect(true);
    content->SetTextRenderingHint(5);
    content->SetText(m_strText);
    content->SetMultiLine(true);
    content->SetTextColor(0xFF000000);
    content->SetAttribute(L"align", L"center");
    // The negative top padding lifts the centred message 30 pixels.
    content->SetTextPadding(RECT{0, -30, 0, 0});

    CHorizontalLayoutUI* buttonRow = Append<CHorizontalLayoutUI>(root);
    buttonRow->SetFixedHeight(uninstaller ? 50 : 30);
    // The blank controls at both ends of the button row have no fixed width, so they share the
    // spare width on either side of the buttons.
    Append<CControlUI>(buttonRow);
    CButtonUI* ok = Append<CButtonUI>(buttonRow);
    ok->SetName(L"ok_btn");
    ok->SetFixedWidth(100);
    ok->SetFixedHeight(30);
    ok->SetText(m_strOkText);
    ok->SetTextColor(0xFFFFFFFF);
    ok->SetHotBkColor(0x20000000);
    ok->SetBorderRound(SIZE{3, 3});
    ok->SetBkImage(L"btn/download_new_version_btn.png");
    CControlUI* gap = Append<CControlUI>(buttonRow);
    gap->SetName(L"mid_ctr");
    gap->SetFixedWidth(20);
    CButtonUI* cancel = Append<CButtonUI>(buttonRow);
    cancel->SetName(L"cancel_btn");
    cancel->SetFixedWidth(100);
    cancel->SetFixedHeight(30);
    cancel->SetText(m_strCancelText);
    cancel->SetTextColor(0xFF000000);
    cancel->SetHotBkColor(0x20000000);
    cancel->SetBorderRound(SIZE{3, 3});
    cancel->SetBkImage(L"btn/chat_official_btn.png");
    Append<CControlUI>(buttonRow);

    if (!uninstaller) {
        CButtonUI* band = Append<CButtonUI>(root);
        band->SetFixedWidth(270);
        band->SetFixedHeight(30);
    }
    return root;
}
