// Shows the prompt window the way the programs call it, over a plain backdrop, for screenshots.
//   prompt_preview.exe updater|uninstaller [milliseconds]
//   prompt_preview.exe failure TEXT [milliseconds]    only the updater's failure prompt, saying TEXT
// Each prompt closes itself after the given time (default 3000 ms); the program returns 0 (2 when
// "failure" comes without its text).
#include "MessageBoxEx.h"

#include "SkinResource.h"

#include <cwchar>
#include <string>

namespace {

UINT g_closeAfterMs = 3000;

void CALLBACK CloseOpenPrompt(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (HWND prompt = FindWindowW(L"CMessageBoxExWnd", nullptr)) {
        PostMessageW(prompt, WM_CLOSE, 0, 0);
    }
}

int Show(HWND owner, const std::wstring& title, const std::wstring& text, int mode, const std::wstring& ok,
         const std::wstring& cancel, int width, int height)
{
    SetTimer(nullptr, 0, g_closeAfterMs, CloseOpenPrompt);
    return ShowMessageBoxEx(owner, title, text, true, mode, ok, cancel, width, height);
}

// The updater's failure prompt, as its window shows it when an update cannot be done.
void ShowUpdaterFailure(HWND owner, const std::wstring& text)
{
    Show(owner, L"更新提示", text, MSGBOXEX_OK_CANCEL, L"取消", L"前往官网", 290, 190);
}

LRESULT CALLBACK BackdropProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(window, &rc);
        HBRUSH brush = CreateSolidBrush(RGB(0xD9, 0xDF, 0xE7));
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
        DeleteObject(brush);
        return 1;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

HWND CreateBackdrop()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = BackdropProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PromptPreviewBackdrop";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"backdrop", WS_POPUP | WS_VISIBLE, 0, 0,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                           wc.hInstance, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring variant = argc > 1 ? argv[1] : L"updater";
    const bool failure = variant == L"failure";
    if (failure && argc < 3) {
        return 2;
    }
    const int timeArgument = failure ? 3 : 2;
    if (argc > timeArgument) {
        g_closeAfterMs = static_cast<UINT>(_wtoi(argv[timeArgument]));
    }
    if (!RegisterSkinArchive()) {
        return 1;
    }
    HWND backdrop = CreateBackdrop();
    UpdateWindow(backdrop);
    if (variant == L"uninstaller") {
        SetMessageBoxExVariant(MSGBOXEX_VARIANT_UNINSTALLER);
        Show(nullptr, L"Lurin加速器卸载向导", L"Lurin加速器正在运行中，确定卸载？", MSGBOXEX_OK_CANCEL, L"确定", L"取消",
             335, 255);
        Show(nullptr, L"Lurin加速器卸载向导", L"文件[C:\\Program Files\\vemo\\remover.dat]不存在，无法卸载",
             MSGBOXEX_OK, L"确定", L"取消", 335, 255);
    } else if (failure) {
        ShowUpdaterFailure(backdrop, argv[2]);
    } else {
        ShowUpdaterFailure(backdrop, L"下载失败,请去官网下载最新客户端！");
        Show(nullptr, L"更新提示", L"更新过程中关闭窗口可能会损坏文件！", MSGBOXEX_OK_CANCEL, L"确定", L"取消", 290, 190);
    }
    DestroyWindow(backdrop);
    return 0;
}
