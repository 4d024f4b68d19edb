#include "PathText.h"

#include <windows.h>

#include <cwchar>

namespace {

const wchar_t kLongPrefix[] = L"\\\\?\\";

}  // namespace

// Returns false for a name that cannot stand alone as one entry: empty, dot, dotdot, a control or
// reserved character, a trailing dot or blank, or a device name.
bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name) {
        if (c < 0x20 || wcschr(L"<>:\"|?*\\/", c))
            return false;
    }
    if (name.back() == L'.' || name.back() == L' ')
        return false;
    // A device name is one whatever follows its first dot, blanks before the dot included.
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    for (wchar_t& c : stem) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kDevices) {
        if (stem == device)
            return false;
    }
    // COM and LPT followed by exactly one digit or superscript digit are devices. "COM1.log" is
    // rejected, while "COM10" has a five-letter stem and passes.
    const bool numbered = stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0);
    if (numbered && ((stem[3] >= L'0' && stem[3] <= L'9') || stem[3] == L'\u00B9' || stem[3] == L'\u00B2' ||
                     stem[3] == L'\u00B3'))
        return false;
    return true;
}

bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveRootedPath(const std::wstring& path)
{
    const wchar_t letter = path.empty() ? L'\0' : path[0];
    return path.size() >= 3 && ((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) &&
           path[1] == L':' && IsPathSeparator(path[2]);
}

bool IsNetworkPath(const std::wstring& path)
{
    return path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

std::wstring GetFullPath(const std::wstring& path)
{
    // The first call returns the size including the NUL, and the second returns the length without
    // it. The resize drops the NUL; a failed call gives the empty string.
    DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return std::wstring();
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    full.resize(size);
    return full;
}

namespace {

// The long form of a full path that exists (short 8.3 names spelled out); the path itself otherwise.
std::wstring LongForm(const std::wstring& full)
{
    // This fails for a path that does not exist, and the text is then kept as it was given.
    DWORD size = GetLongPathNameW(full.c_str(), nullptr, 0);
    if (size == 0)
        return full;
    std::wstring longPath(size, L'\0');
    size = GetLongPathNameW(full.c_str(), &longPath[0], size);
    longPath.resize(size);
    return longPath;
}

}  // namespace

bool SamePathText(const std::wstring& a, const std::wstring& b)
{
    // The comparison is ordinal, ignoring case, with no locale rules.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool IsPathBelowFolder(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty())
        return false;
    // Trailing separators are stripped, so "C:\A\" and "C:\A" both give the base "C:\A".
    std::wstring base = LongForm(GetFullPath(folder));
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    const std::wstring full = LongForm(GetFullPath(path));
    // The path must extend the base by a separator plus at least one character. "C:\A\b" passes,
    // "C:\AB" fails at the separator test, and "C:\A\" itself is too short to pass.
    return !base.empty() && full.size() > base.size() + 1 && full[base.size()] == L'\\' &&
           CompareStringOrdinal(full.c_str(), static_cast<int>(base.size()), base.c_str(),
                                static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}

std::wstring ToLongPathForm(const std::wstring& path)
{
    if (path.compare(0, 4, kLongPrefix) == 0)
        return path;
    const std::wstring full = GetFullPath(path);
    if (IsDriveRootedPath(full))
        return kLongPrefix + full;
    if (IsNetworkPath(full) && full.compare(0, 4, L"\\\\.\\") != 0)
        return std::wstring(kLongPrefix) + L"UNC" + full.substr(1);
    return full.empty() ? path : full;
}

std::wstring GetFolderPart(const std::wstring& path)
{
    // A forward slash is looked for only when there is no backslash. So "C:\dir\app.exe" gives
    // "C:\dir", "C:\x" gives "C:", and a name with no separator comes back whole.
    size_t separator = path.rfind(L'\\');
    if (separator == std::wstring::npos)
        separator = path.rfind(L'/');
    if (separator == std::wstring::npos)
        return path;
    return path.substr(0, separator);
}
