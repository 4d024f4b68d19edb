// Shows the prompt window the way the programs call it, over a plain backdrop, for screenshots.
//   prompt_preview.exe updater|uninstaller [milliseconds [text]]
// Each prompt closes itself after the given time (default 3000 ms); the program returns 0. With a
// text, only that text is shown, in the variant's prompt with one button and without the backdrop,
// at the top left of the screen: away from a program's own prompt in the middle, so that a test
// can compare the two on one display.
#include "MessageBoxEx.h"

#include "SkinResource.h"

#include <cwchar>
#include <string>

namespace {

UINT g_closeAfterMs = 3000;

void CALLBACK CloseOpenPrompt(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    // Only this program's own prompts: a program under test may have one open on the same display.
    CloseOpenPrompts();
}

int Show(HWND owner, const std::wstring& title, const std::wstring& text, int mode, const std::wstring& ok,
         const std::wstring& cancel, int width, int height)
{
    SetTimer(nullptr, 0, g_closeAfterMs, CloseOpenPrompt);
    return ShowMessageBoxEx(owner, title, text, true, mode, ok, cancel, width, height);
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

// A prompt centres on its owner: this one puts it at the screen's top left.
HWND CreateCornerOwner(int width, int height)
{
    return CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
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
    if (argc > 2) {
        g_closeAfterMs = static_cast<UINT>(_wtoi(argv[2]));
    }
    if (!RegisterSkinArchive()) {
        return 1;
    }
    if (argc > 3) {
        const bool uninstaller = variant == L"uninstaller";
        const int width = uninstaller ? 335 : 290;
        const int height = uninstaller ? 255 : 190;
        if (uninstaller) {
            SetMessageBoxExVariant(MSGBOXEX_VARIANT_UNINSTALLER);
        }
        HWND corner = CreateCornerOwner(width, height);
        Show(corner, uninstaller ? L"Lurin加速器卸载向导" : L"更新提示", argv[3], MSGBOXEX_OK, L"确定", L"取消", width,
             height);
        DestroyWindow(corner);
        return 0;
    }
    HWND backdrop = CreateBackdrop();
    UpdateWindow(backdrop);
    if (variant == L"uninstaller") {
        SetMessageBoxExVariant(MSGBOXEX_VARIANT_UNINSTALLER);
        Show(nullptr, L"Lurin加速器卸载向导", L"Lurin加速器正在运行中，确定卸载？", MSGBOXEX_OK_CANCEL, L"确定", L"取消",
             335, 255);
        Show(nullptr, L"Lurin加速器卸载向导", L"文件[C:\\Program Files\\vemo\\remover.dat]不存在，无法卸载",
             MSGBOXEX_OK, L"确定", L"取消", 335, 255);
    } else {
        Show(backdrop, L"更新提示", L"下载失败,请去官网下载最新客户端！", MSGBOXEX_OK_CANCEL, L"取消", L"前往官网", 290,
             190);
        Show(nullptr, L"更新提示", L"更新过程中关闭窗口可能会损坏文件！", MSGBOXEX_OK_CANCEL, L"确定", L"取消", 290, 190);
    }
    DestroyWindow(backdrop);
    return 0;
}
