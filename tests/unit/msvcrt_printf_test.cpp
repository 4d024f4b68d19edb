// Every log line of both programs is formatted by msvcrt's secure wide printf: "%s" there takes a
// wide string even though libstdc++ switches the plain wide printf family to MinGW's own, which
// reads "%s" as narrow.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <wchar.h>

namespace {

std::wstring FormatWithVaList(const wchar_t* format, ...)
{
    wchar_t buffer[64];
    va_list args;
    va_start(args, format);
    const int written = _vsnwprintf_s(buffer, 64, _TRUNCATE, format, args);
    va_end(args);
    return written < 0 ? std::wstring(L"<cut>") + buffer : std::wstring(buffer);
}

} // namespace

TEST(MsvcrtWidePrintf, ChineseStringArgumentIsReadAsWideText)
{
    wchar_t buffer[64];
    const int written = _snwprintf_s(buffer, 64, _TRUNCATE, L"[%s]", L"准备更新");
    EXPECT_EQ(6, written);
    EXPECT_EQ(std::wstring(L"[准备更新]"), buffer);
}

TEST(MsvcrtWidePrintf, VaListFormOfTheSameCall)
{
    EXPECT_EQ(std::wstring(L"[2026-12-15 08:05:09]下载失败,err=5"),
              FormatWithVaList(L"[%04d-%02d-%02d %02d:%02d:%02d]%s,err=%ld", 2026, 12, 15, 8, 5, 9, L"下载失败", 5L));
}

TEST(MsvcrtWidePrintf, PercentInsideAnArgumentIsCopiedAsItIs)
{
    EXPECT_EQ(std::wstring(L"C:\\100%s\\%d"), FormatWithVaList(L"%s", L"C:\\100%s\\%d"));
}

TEST(MsvcrtWidePrintf, TruncationKeepsATerminatedPrefix)
{
    EXPECT_EQ(std::wstring(L"<cut>") + std::wstring(63, L'长'), FormatWithVaList(L"%s", std::wstring(100, L'长').c_str()));
}
