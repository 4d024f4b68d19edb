// Fixture archives for the zip tests, written and read byte for byte, beside the code under test.
#pragma once

#include "TempFolder.h"

#include <minizip/zip.h>
#include <minizip/iowin32.h>

#include <map>
#include <string>
#include <vector>

// Writes fixture archives with names exactly as given (bytes), bypassing the code under test.
class RawZip {
public:
    explicit RawZip(const std::wstring& path)
    {
        zlib_filefunc64_def functions;
        fill_win32_filefunc64W(&functions);
        m_zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    }
    ~RawZip() { Close(); }
    bool IsOpen() const { return m_zip != nullptr; }

    // Adds an entry; stored (method 0) unless deflate; utf8 sets the UTF-8 name flag.
    bool Add(const std::string& name, const std::string& data, bool deflate = false, const char* password = nullptr,
             bool utf8 = false)
    {
        zip_fileinfo info = {};
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const int method = deflate ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip4_64(m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                    deflate ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, password, crc, 0, utf8 ? 0x800 : 0, 0) != ZIP_OK)
            return false;
        const bool written = data.empty() ||
                             zipWriteInFileInZip(m_zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK;
        return zipCloseFileInZip(m_zip) == ZIP_OK && written;
    }
    bool Close()
    {
        const bool ok = !m_zip || zipClose(m_zip, nullptr) == ZIP_OK;
        m_zip = nullptr;
        return ok;
    }

private:
    zipFile m_zip = nullptr;
};

// The stored entry names of an archive, in order, read from its central directory itself (minizip
// refuses an archive without entries); {"<not an archive>"} for a file without a whole one.
// flags, when given, receives each entry's general-purpose flags (0x800: a UTF-8 name).
inline std::vector<std::string> EntryNames(const std::wstring& path, std::vector<unsigned>* flags = nullptr)
{
    const std::vector<std::string> notAnArchive = {"<not an archive>"};
    const std::string bytes = ReadTestFile(path);
    const size_t end = bytes.rfind("PK\x05\x06");
    if (end == std::string::npos || bytes.size() < end + 22)
        return notAnArchive;
    const auto number = [&bytes](size_t at, int length) {
        size_t value = 0;
        for (int i = length - 1; i >= 0; i--)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    std::vector<std::string> names;
    size_t at = number(end + 16, 4);
    for (size_t left = number(end + 10, 2); left > 0; left--) {
        if (at + 46 > end || bytes.compare(at, 4, "PK\x01\x02") != 0 || at + 46 + number(at + 28, 2) > end)
            return notAnArchive;
        names.push_back(bytes.substr(at + 46, number(at + 28, 2)));
        if (flags)
            flags->push_back(static_cast<unsigned>(number(at + 8, 2)));
        at += 46 + number(at + 28, 2) + number(at + 30, 2) + number(at + 32, 2);
    }
    return names;
}

// Every file and folder below root: relative path -> content (folders map to "<dir>").
inline std::map<std::wstring, std::string> Tree(const std::wstring& root, const std::wstring& relative = L"")
{
    std::map<std::wstring, std::string> tree;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root + relative + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return tree;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring child = relative + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            tree[child] = "<dir>";
            for (const auto& entry : Tree(root, child))
                tree.insert(entry);
        } else {
            tree[child] = ReadTestFile(root + child);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return tree;
}
