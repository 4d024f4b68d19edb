/*
 * Stops the client's processes and a running uninstaller before the client's files are replaced,
 * but only copies whose program really lies in the client's folder (or, for the uninstaller, also
 * in a relaunch folder in TEMP). StopClientProcesses finds the client's folder and TEMP and hands
 * them to StopListedProcesses. That function turns them into place tests and, for each listed name
 * that is running, has CProcessHelper end the processes of that name that pass the test.
 */
#include "ClientStopList.h"

#include "PathText.h"
#include "ProcessHelper.h"
#include "RealLocation.h"
#include "RelaunchFolder.h"
#include "UpdatePaths.h"

#include <windows.h>

#include <vector>

namespace {

const wchar_t kUninstallerName[] = L"remover.exe";

// The uninstaller's relaunch copies: programs directly in a relaunch folder that lies directly in
// tempFolder, as where they really lie.
ProgramPlace InRelaunchFolder(const std::wstring& tempFolder)
{
    const std::wstring realTemp = tempFolder.empty() ? std::wstring() : GetRealLocation(tempFolder);
    return [realTemp](const std::wstring& realProgram) {
        const std::wstring folder = GetFolderPart(realProgram);
        // The relaunch folder's name is the text after the folder's last backslash; a folder
        // without one cannot be a relaunch folder.
        const size_t separator = folder.rfind(L'\\');
        if (separator == std::wstring::npos)
            return false;
        const std::wstring name = folder.substr(separator + 1);
        return IsRelaunchFolderName(name) && IsRealLocationOf(folder, realTemp, name);
    };
}

// The value of TEMP; empty when it is unset or does not fit.
std::wstring TempFolder()
{
    // 32768 characters is the largest environment value. A value that does not fit makes the call
    // return the needed size, which is not below the buffer size, so it yields empty.
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetEnvironmentVariableW(L"TEMP", buffer.data(), static_cast<DWORD>(buffer.size()));
    return length > 0 && length < buffer.size() ? std::wstring(buffer.data(), length) : std::wstring();
}

}  // namespace

const std::vector<std::wstring>& ClientStopList()
{
    static const std::vector<std::wstring> names = {
        L"vemo.exe",     L"lsp.exe",         L"Ping.exe",       L"local.exe",      L"tarnel-local.exe",
        L"openvpn.exe",  L"devconia64.exe",  L"devconx86.exe",  L"tapinstall.exe", kUninstallerName,
    };
    return names;
}

void StopListedProcesses(const std::vector<std::wstring>& names, const std::wstring& clientFolder,
                         const std::wstring& tempFolder)
{
    const ProgramPlace client = InFolderOrBelow(clientFolder);
    const ProgramPlace copies = InRelaunchFolder(tempFolder);
    const ProgramPlace uninstaller = [client, copies](const std::wstring& realProgram) {
        return client(realProgram) || copies(realProgram);
    };
    for (const std::wstring& name : names) {
        // A name with no running process is skipped without building a helper.
        if (FindProcessByModuleName(name, false) == static_cast<DWORD>(-1))
            continue;
        CProcessHelper processHelper;
        // Only the uninstaller's name gets the wider test that also accepts relaunch copies; every
        // other name must lie under the client's folder.
        processHelper.KillProcessesByName(name, true, name == kUninstallerName ? uninstaller : client);
    }
}

void StopClientProcesses(const std::wstring& updaterFolder)
{
    std::wstring clientFolder;
    GetClientFolder(updaterFolder, clientFolder);
    StopListedProcesses(ClientStopList(), clientFolder, TempFolder());
}
