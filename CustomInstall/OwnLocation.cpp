/*
 * Reads TEMP and the running module's path into fixed buffers; OwnFolder keeps the trailing
 * backslash, so OwnDataFile just appends the name.
 */
#include "OwnLocation.h"

#include <windows.h>

#include <vector>

std::wstring TemporaryFolder()
{
    std::vector<wchar_t> buffer(1024, L'\0');
    // A return at or above 1022 is the size needed, so longer values give empty.
    const DWORD length = GetEnvironmentVariableW(L"TEMP", buffer.data(), 1022);
    if (length == 0 || length >= 1022)
        return std::wstring();
    return buffer.data();
}

std::wstring OwnPath()
{
    std::vector<wchar_t> buffer(512, L'\0');
    GetModuleFileNameW(nullptr, buffer.data(), 511);
    return buffer.data();
}

std::wstring OwnFolder()
{
    const std::wstring path = OwnPath();
    const size_t separator = path.rfind(L'\\');
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::wstring OwnDataFile() { return OwnFolder() + L"remover.dat"; }
