/*
 * Converts between UTF-16 and narrow text by asking the Windows converter for the needed size,
 * allocating it, converting, and then dropping the terminator. It also splits text at a set of
 * delimiter characters and formats text into a fixed buffer.
 */
#include "TextConvert.h"

#include <cstdarg>

#include <windows.h>

namespace {

std::string WideToNarrow(const std::wstring& text, UINT codePage)
{
    // With -1 as the source length, the count includes the terminating NUL, so "ab" gives 3. A
    // count of 0 means the conversion failed.
    const int length = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length < 1)
        return std::string();
    std::string buffer(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, &buffer[0], length, nullptr, nullptr);
    // Drops the NUL the converter wrote into the last slot, so "ab" ends as two bytes.
    buffer.resize(static_cast<size_t>(length) - 1);
    return buffer;
}

} // namespace

std::string WideToAnsi(const std::wstring& text)
{
    return WideToNarrow(text, CP_ACP);
}

std::string WideToUtf8(const std::wstring& text)
{
    return WideToNarrow(text, CP_UTF8);
}

std::wstring Utf8ToWide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (length < 1)
        return std::wstring();
    std::wstring buffer(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &buffer[0], length);
    buffer.resize(static_cast<size_t>(length) - 1);
    return buffer;
}

void SplitString(const std::wstring& text, std::vector<std::wstring>& pieces, const std::wstring& delimiters)
{
    if (delimiters.empty()) {
        pieces.push_back(text);
        return;
    }
    size_t start = 0;
    size_t pos = text.find_first_of(delimiters, start);
    while (pos != std::wstring::npos) {
        pieces.push_back(text.substr(start, pos - start));
        // Skips a whole run of delimiters: for "a,,b" with ",", start lands on 'b'. When only
        // delimiters remain, start becomes npos and no empty last piece follows.
        start = text.find_first_not_of(delimiters, pos);
        pos = (start == std::wstring::npos) ? std::wstring::npos : text.find_first_of(delimiters, start);
    }
    if (start != std::wstring::npos)
        pieces.push_back(text.substr(start));
}

std::wstring FormatText(const wchar_t* format, ...)
{
    wchar_t text[1024] = {};
    va_list args;
    va_start(args, format);
    // _TRUNCATE cuts an over-long result instead of failing, so the buffer always ends in a NUL.
    _vsnwprintf_s(text, 1024, _TRUNCATE, format, args);
    va_end(args);
    return text;
}
