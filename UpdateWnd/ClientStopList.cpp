#include "ClientStopList.h"

#include "ProcessHelper.h"

const std::vector<std::wstring>& ClientStopList()
{
    static const std::vector<std::wstring> names = {
        L"vemo.exe",     L"lsp.exe",         L"Ping.exe",       L"local.exe",      L"tarnel-local.exe",
        L"openvpn.exe",  L"devconia64.exe",  L"devconx86.exe",  L"tapinstall.exe", L"remover.exe",
    };
    return names;
}

void StopListedProcesses(const std::vector<std::wstring>& names)
{
    for (const std::wstring& name : names) {
        if (FindProcessByModuleName(name, false) == static_cast<DWORD>(-1))
            continue;
        CProcessHelper processHelper;
        processHelper.KillProcessesByName(name, true);
    }
}

void StopClientProcesses()
{
    StopListedProcesses(ClientStopList());
}
