/*
 * Turns attribute text into rectangles, sizes, colours, booleans and integers, and parses image
 * descriptions. ParseRect and ParseSize share one comma-list reader, and values that are missing
 * or unreadable stay 0. An image description is either a bare path or quoted key='value' pairs,
 * and dest and corner go through ParseRect.
 */
#include "UIAttributes.h"

#include "UIDebug.h"
#include <cwchar>
#include <cwctype>

namespace DuiLib {

namespace {

const wchar_t* SkipBlanks(const wchar_t* p)
{
    // Only spaces and tabs are skipped here.
    while (*p == L' ' || *p == L'\t') {
        ++p;
    }
    return p;
}

// Reads up to count comma-separated integers; returns how many were read.
int ParseInts(const wchar_t* value, long* out, int count)
{
    if (!value) {
        return 0;
    }
    const wchar_t* p = value;
    int read = 0;
    // Reading stops at the first item that is not a number or has no comma after it: "1, 2 ,x"
    // reads two numbers.
    while (read < count) {
        p = SkipBlanks(p);
        wchar_t* end = nullptr;
        const long n = std::wcstol(p, &end, 10);
        if (end == p) {
            break;
        }
        out[read++] = n;
        p = SkipBlanks(end);
        if (*p != L',') {
            break;
        }
        ++p;
    }
    return read;
}

}  // namespace

RECT ParseRect(const wchar_t* value)
{
    long v[4] = {0, 0, 0, 0};
    // Entries that were not read keep 0: "5,6" gives {5,6,0,0}.
    ParseInts(value, v, 4);
    return RECT{v[0], v[1], v[2], v[3]};
}

SIZE ParseSize(const wchar_t* value)
{
    long v[2] = {0, 0};
    ParseInts(value, v, 2);
    return SIZE{v[0], v[1]};
}

DWORD ParseColor(const wchar_t* value)
{
    if (!value) {
        return 0;
    }
    const wchar_t* p = SkipBlanks(value);
    int base = 10;
    if (*p == L'#') {
        ++p;
        base = 16;
    } else if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        p += 2;
        base = 16;
    }
    wchar_t* end = nullptr;
    DWORD colour = static_cast<DWORD>(std::wcstoul(p, &end, base));
    // Exactly six hex digits gain full alpha: "#FF0000" becomes 0xFFFF0000. Eight digits and
    // decimal text are kept as written.
    if (base == 16 && end - p == 6) {
        colour |= 0xFF000000;
    }
    return colour;
}

bool ParseBool(const wchar_t* value)
{
    if (!value) {
        return false;
    }
    // Case is ignored only for the word: "TRUE" is true, "yes" and "01" are false.
    return _wcsicmp(value, L"true") == 0 || std::wcscmp(value, L"1") == 0;
}

int ParseInt(const wchar_t* value)
{
    // wcstol stops at the first non-digit: "12px" gives 12.
    return value ? static_cast<int>(std::wcstol(value, nullptr, 10)) : 0;
}

bool ParseImageDescription(const std::wstring& text, CImageDescription& out)
{
    out = CImageDescription();
    // With no '=', the whole text trimmed of blanks and tabs is the file path.
    if (text.find(L'=') == std::wstring::npos) {
        size_t first = text.find_first_not_of(L" \t");
        size_t last = text.find_last_not_of(L" \t");
        if (first != std::wstring::npos) {
            out.file = text.substr(first, last - first + 1);
        }
        return !out.file.empty();
    }
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eq = text.find(L'=', pos);
        if (eq == std::wstring::npos) {
            break;
        }
        size_t keyBegin = text.find_first_not_of(L" \t", pos);
        std::wstring key = text.substr(keyBegin, eq - keyBegin);
        while (!key.empty() && (key.back() == L' ' || key.back() == L'\t')) {
            key.pop_back();
        }
        // The value runs from the first quote after '=' to the next one, so "file='a.png'
        // corner='2,2,2,2'" gives two pairs. A value cannot hold a quote.
        const size_t open = text.find(L'\'', eq);
        const size_t close = open == std::wstring::npos ? open : text.find(L'\'', open + 1);
        if (close == std::wstring::npos) {
            ReportToDebugger(L"unterminated value in image description: " + text);
            break;
        }
        const std::wstring value = text.substr(open + 1, close - open - 1);
        if (key == L"file") {
            out.file = value;
        } else if (key == L"dest") {
            out.hasDest = true;
            out.dest = ParseRect(value.c_str());
        } else if (key == L"corner") {
            out.corner = ParseRect(value.c_str());
        } else {
            ReportToDebugger(L"unknown image key '" + key + L"' in: " + text);
        }
        // The next key starts just after the closing quote.
        pos = close + 1;
    }
    return !out.file.empty();
}

}  // namespace DuiLib
