// Links for the tests of what the programs do with links in their folders.
#pragma once

#include <windows.h>

#include <string>

namespace file_links_detail {

// The Unix path of a Windows path under Wine; empty elsewhere.
inline std::string UnixPath(const std::wstring& path)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return std::string();
    char* unixPath = convert(path.c_str());
    if (!unixPath)
        return std::string();
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

inline std::wstring FromUtf8(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size > 0 ? size : 0, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

inline bool LeadsElsewhere(const std::wstring& link)
{
    HANDLE handle = CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool reparse = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    wchar_t real[1024] = {};
    const DWORD length = GetFinalPathNameByHandleW(handle, real, 1024, 0);
    CloseHandle(handle);
    return reparse || (length > 0 && length < 1024 &&
                       CompareStringOrdinal(real + 4, -1, link.c_str(), -1, TRUE) != CSTR_EQUAL);
}

// Runs a Unix program under Wine, which starts one as it starts a Windows program; waits for it.
inline bool RunUnixProgram(std::wstring command)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace file_links_detail

// A symbolic link for one test, removed (the link alone) when the object goes.
class CFileLink {
public:
    CFileLink() = default;
    ~CFileLink() { Remove(); }
    CFileLink(const CFileLink&) = delete;
    CFileLink& operator=(const CFileLink&) = delete;

    // Makes a link at link (a full path) that leads to target, an existing file or folder (a full
    // path). Windows makes it with CreateSymbolicLinkW. Wine's call does nothing and reports
    // success: there the link is a Unix symbolic link, made by ln, which Wine follows wherever
    // Windows follows a link. True when link then leads elsewhere.
    bool Make(const std::wstring& link, const std::wstring& target, bool folder)
    {
        using namespace file_links_detail;
        m_link = link;
        m_folder = folder;
        if (CreateSymbolicLinkW(link.c_str(), target.c_str(), folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) &&
            LeadsElsewhere(link))
            return true;
        m_unix = UnixPath(link);
        const std::string from = UnixPath(target);
        if (from.empty() || m_unix.empty() ||
            !RunUnixProgram(L"Z:\\bin\\ln -s -n \"" + FromUtf8(from) + L"\" \"" + FromUtf8(m_unix) + L"\""))
            return false;
        for (int wait = 0; wait < 300 && !LeadsElsewhere(link); ++wait)
            Sleep(100);
        return LeadsElsewhere(link);
    }

    // Removes what is at the link's name (never what a link there leads to: Wine's deletes would
    // follow it), whether the link is still there or something has taken its place.
    void Remove()
    {
        if (!m_unix.empty())
            file_links_detail::RunUnixProgram(L"Z:\\bin\\rm -f \"" + file_links_detail::FromUtf8(m_unix) + L"\"");
        else if (!m_link.empty())
            m_folder ? RemoveDirectoryW(m_link.c_str()) : DeleteFileW(m_link.c_str());
        m_link.clear();
        m_unix.clear();
    }

private:
    std::wstring m_link;
    std::string m_unix;
    bool m_folder = false;
};
