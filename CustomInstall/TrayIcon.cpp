#include "TrayIcon.h"

#include <algorithm>
#include <cwchar>

// The record of Windows Vista and later, which the shell takes in full.
static_assert(sizeof(void*) != 4 || sizeof(NOTIFYICONDATAW) == 956, "NOTIFYICONDATAW of the 32-bit build");
static_assert(sizeof(void*) != 8 || sizeof(NOTIFYICONDATAW) == 976, "NOTIFYICONDATAW of the 64-bit build");

CTrayIcon::CTrayIcon()
    : m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kTrayIconResourceId))),
      m_uTaskbarCreatedMsg(RegisterWindowMessageW(L"TaskbarCreated"))
{
    ZeroMemory(&m_nid, sizeof m_nid);
}

CTrayIcon::~CTrayIcon() = default;

void CTrayIcon::Add(const std::wstring& tip, HWND window)
{
    ZeroMemory(&m_nid, sizeof m_nid);
    m_nid.cbSize = sizeof m_nid;
    m_nid.hWnd = window;
    m_nid.uID = kTrayIconId;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = kTrayCallbackMessage;
    m_nid.hIcon = m_hIcon;
    // The record holds 127 characters and a NUL: a longer tip is cut, and like the shell we stop at a NUL.
    const size_t length = std::min<size_t>(std::wcslen(tip.c_str()), ARRAYSIZE(m_nid.szTip) - 1);
    std::wmemcpy(m_nid.szTip, tip.c_str(), length);
    m_bAdded = true;
    Shell_NotifyIconW(NIM_ADD, &m_nid);
}

void CTrayIcon::Remove()
{
    if (!m_bAdded)
        return;
    m_bAdded = false;
    Shell_NotifyIconW(NIM_DELETE, &m_nid);
}

void CTrayIcon::Restore()
{
    // "TaskbarCreated" can come before the wizard's first paint: no unfilled record goes to the shell.
    if (m_bAdded)
        Shell_NotifyIconW(NIM_ADD, &m_nid);
}
