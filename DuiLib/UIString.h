// The kit's wide string: the text type passed to and from kit calls.
#pragma once

#include <string>

namespace DuiLib {

class CWideString {
public:
    CWideString() = default;
    CWideString(const wchar_t* text) : m_text(text ? text : L"") {}
    CWideString(const std::wstring& text) : m_text(text) {}

    // The text, NUL-terminated; never NULL.
    const wchar_t* GetData() const { return m_text.c_str(); }
    const std::wstring& Str() const { return m_text; }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }

    // Exact, case-sensitive comparison; NULL compares like the empty text.
    bool Equals(const wchar_t* other) const { return m_text == (other ? other : L""); }
    bool Equals(const CWideString& other) const { return m_text == other.m_text; }

    // Index of the first occurrence of part (plain search over UTF-16 code units), -1 when absent.
    int Find(const wchar_t* part) const
    {
        const size_t at = m_text.find(part ? part : L"");
        return at == std::wstring::npos ? -1 : static_cast<int>(at);
    }

    bool operator==(const CWideString& other) const { return m_text == other.m_text; }
    bool operator!=(const CWideString& other) const { return m_text != other.m_text; }

private:
    std::wstring m_text;
};

}  // namespace DuiLib
