// Names of the rows of a parameterized test (INSTANTIATE_TEST_SUITE_P's name generator), made from
// the row's values: the same on every build and architecture, so that a CTest name (which is the
// GoogleTest name, see tests/unit/CMakeLists.txt) says which row failed and `ctest -R` finds it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace case_name_detail {

inline void AppendEscaped(std::string& name, unsigned code)
{
    static const char kHex[] = "0123456789ABCDEF";
    name += '_';
    const int digits = code < 0x100 ? 2 : 4;
    if (digits == 4)
        name += 'u';
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        name += kHex[(code >> shift) & 0xF];
}

inline bool KeptAsIs(unsigned code)
{
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') ||
           code == '_';
}

template <class Text>
std::string Escaped(const Text& text)
{
    if (text.empty())
        return "Empty";
    std::string name;
    for (const auto c : text) {
        using Unit = typename std::make_unsigned<typename Text::value_type>::type;
        const unsigned code = static_cast<Unit>(c);
        if (KeptAsIs(code))
            name += static_cast<char>(code);
        else
            AppendEscaped(name, code);
    }
    return name;
}

} // namespace case_name_detail

// Text as a test name. ASCII letters, digits and '_' stay; every other character becomes '_' and
// its code in hex: two digits below 0x100, else 'u' and four digits (JavaScript's escape() with '_'
// for '%'). "a b.exe" gives "a_20b_2Eexe", L"卸载" gives "_u5378_u8F7D"; empty text gives "Empty".
// Wide text is taken by UTF-16 code units, narrow text byte by byte.
inline std::string CaseName(const std::wstring& text) { return case_name_detail::Escaped(text); }
inline std::string CaseName(const std::string& bytes) { return case_name_detail::Escaped(bytes); }

// A number as a test name: "42", "Minus1".
inline std::string CaseName(long long number)
{
    return number < 0 ? "Minus" + std::to_string(-number) : std::to_string(number);
}

// The name generator of a table whose rows carry a `name` of their own.
struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return CaseName(std::string(info.param.name));
    }
};
