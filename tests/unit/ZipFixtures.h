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

    // Adds an entry; stored (method 0) unless deflate; utf8 sets the UTF-8 name flag; versionMadeBy
    // names the system that made it in its high byte (0 MS-DOS, 3 Unix, 10 NTFS), attributes are
    // its external attributes.
    bool Add(const std::string& name, const std::string& data, bool deflate = false, const char* password = nullptr,
             bool utf8 = false, unsigned versionMadeBy = 0, unsigned long attributes = 0)
    {
        zip_fileinfo info = {};
        info.external_fa = attributes;
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const int method = deflate ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip4_64(m_zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                    deflate ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, password, crc, versionMadeBy, utf8 ? 0x800 : 0, 0) != ZIP_OK)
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

// A little-endian number of length bytes at offset at of bytes.
inline size_t LittleEndianAt(const std::string& bytes, size_t at, int length)
{
    size_t value = 0;
    for (int i = length - 1; i >= 0; i--)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The offsets of the central directory's records of the archive bytes, in order; false when
// there is no whole central directory.
inline bool CentralRecords(const std::string& bytes, std::vector<size_t>& records)
{
    records.clear();
    const size_t end = bytes.rfind("PK\x05\x06");
    if (end == std::string::npos || bytes.size() < end + 22)
        return false;
    size_t at = LittleEndianAt(bytes, end + 16, 4);
    for (size_t left = LittleEndianAt(bytes, end + 10, 2); left > 0; left--) {
        if (at + 46 > end || bytes.compare(at, 4, "PK\x01\x02") != 0 || at + 46 + LittleEndianAt(bytes, at + 28, 2) > end)
            return false;
        records.push_back(at);
        at += 46 + LittleEndianAt(bytes, at + 28, 2) + LittleEndianAt(bytes, at + 30, 2) + LittleEndianAt(bytes, at + 32, 2);
    }
    return true;
}

// The stored entry names of an archive, in order, read from its central directory itself (minizip
// refuses an archive without entries); {"<not an archive>"} for a file without a whole one.
// flags, when given, receives each entry's general-purpose flags (0x800: a UTF-8 name).
inline std::vector<std::string> EntryNames(const std::wstring& path, std::vector<unsigned>* flags = nullptr)
{
    const std::string bytes = ReadTestFile(path);
    std::vector<size_t> records;
    if (!CentralRecords(bytes, records))
        return {"<not an archive>"};
    std::vector<std::string> names;
    for (size_t at : records) {
        names.push_back(bytes.substr(at + 46, LittleEndianAt(bytes, at + 28, 2)));
        if (flags)
            flags->push_back(static_cast<unsigned>(LittleEndianAt(bytes, at + 8, 2)));
    }
    return names;
}

// Gives every entry of the archive at path the compression method method, in its local and central
// records, its data left as they are: an entry of a method the zip writer cannot write. False when
// the archive cannot be read or written back.
inline bool SetEveryEntrysMethod(const std::wstring& path, unsigned method)
{
    std::string bytes = ReadTestFile(path);
    std::vector<size_t> records;
    if (!CentralRecords(bytes, records))
        return false;
    for (size_t at : records) {
        const size_t local = LittleEndianAt(bytes, at + 42, 4);
        if (local + 30 > bytes.size() || bytes.compare(local, 4, "PK\x03\x04") != 0)
            return false;
        for (size_t field : {at + 10, local + 8}) {
            bytes[field] = static_cast<char>(method & 0xFF);
            bytes[field + 1] = static_cast<char>(method >> 8);
        }
    }
    return WriteTestFile(path, bytes);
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
