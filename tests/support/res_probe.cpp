// Reports the resources of a program file as one JSON line, for the tests of the shipped programs:
//   res_probe.exe PATH [SKIN_OUT]
// {"version": {name: text, ...} (StringFileInfo block 080404b0), "translation": [language, code page],
//  "file_version": "a.b.c.d", "product_version": "a.b.c.d", "icon_group_101": number of images,
//  "manifest": text, "skin_archive_102": size in bytes (0 when missing)}
// With SKIN_OUT the skin archive's bytes are also written to that file.
// Exit code 0, or 1 when the file cannot be loaded as data.
#include "TextConvert.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Wraps the text in quotes and puts a backslash before '"' and '\'. CR, LF and tab become \r, \n
// and \t, while every other byte is copied as it is. For example, a"b followed by a newline gives
// "a\"b\n".
std::string JsonText(const std::string& utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\r' || c == '\n' || c == '\t') {
            out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// An empty string when the resource is not found, cannot be loaded or cannot be locked. Otherwise
// the string is a copy of SizeofResource bytes from the locked data.
std::string Resource(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

std::string VersionPart(DWORD high, DWORD low)
{
    char text[64];
    snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
             static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
             static_cast<unsigned long>(LOWORD(low)));
    return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    // Loaded as data and image resource, so none of the file's code runs; the resources below are
    // read from this handle.
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return 1;
    std::string json = "{\"version\": {";
    const DWORD size = GetFileVersionInfoSizeW(argv[1], nullptr);
    // At least one byte, so data() has storage even when the file has no version info. In that
    // case the version object stays empty, the translation stays "[]" and both versions are "".
    std::vector<char> block(size ? size : 1);
    std::string fileVersion, productVersion, translation = "[]";
    if (size && GetFileVersionInfoW(argv[1], 0, size, block.data())) {
        const wchar_t* names[] = {L"FileDescription", L"ProductName", L"InternalName", L"OriginalFilename",
                                  L"FileVersion", L"ProductVersion"};
        bool first = true;
        for (const wchar_t* name : names) {
            void* value = nullptr;
            UINT length = 0;
            const std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
            // Only names found with a nonzero length are written, each value read as a wide
            // string. The flag first keeps the comma off the first pair.
            if (VerQueryValueW(block.data(), query.c_str(), &value, &length) && length > 0) {
                json += (first ? "" : ", ") + JsonText(WideToUtf8(name)) + ": " +
                        JsonText(WideToUtf8(static_cast<const wchar_t*>(value)));
                first = false;
            }
        }
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root query "\" yields the fixed-size block with the numeric versions.
        if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
            fileVersion = VersionPart(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
            productVersion = VersionPart(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        }
        WORD* pair = nullptr;
        // The block is a list of WORD pairs, language then code page; only the first pair is
        // reported, which needs 4 bytes.
        if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pair), &length) &&
            length >= 4)
            translation = "[" + std::to_string(pair[0]) + ", " + std::to_string(pair[1]) + "]";
    }
    json += "}, \"translation\": " + translation + ", \"file_version\": " + JsonText(fileVersion) +
            ", \"product_version\": " + JsonText(productVersion);
    // A group icon directory: reserved, type, count (three WORDs), then its entries.
    const std::string group = Resource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    // The count is the little-endian WORD at bytes 4 and 5: bytes 03 00 give 3. A group shorter
    // than 6 bytes, or a missing one, gives 0.
    const int images = group.size() >= 6 ? static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8) : 0;
    json += ", \"icon_group_101\": " + std::to_string(images);
    json += ", \"manifest\": " + JsonText(Resource(module, RT_MANIFEST, MAKEINTRESOURCEW(1)));
    const std::string skin = Resource(module, L"ZIPRES", MAKEINTRESOURCEW(102));
    json += ", \"skin_archive_102\": " + std::to_string(skin.size()) + "}";
    if (argc > 2) {
        // The archive is written even when it is empty, giving an empty file. If the file cannot
        // be opened, nothing is written and the exit code stays 0.
        HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (out != INVALID_HANDLE_VALUE) {
            WriteFile(out, skin.data(), static_cast<DWORD>(skin.size()), &written, nullptr);
            CloseHandle(out);
        }
    }
    printf("%s\n", json.c_str());
    // Resource returned copies of the bytes, so nothing printed above still points into the
    // module.
    FreeLibrary(module);
    return 0;
}
