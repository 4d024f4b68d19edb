/*
 * Checks ArgumentText, which returns what follows the program name on a command line. The name
 * ends at a blank outside quotes, and quotes may open and close inside it. The blanks after it,
 * including tabs and line breaks, are skipped, and trailing blanks of the arguments are kept. An
 * unterminated quote, an empty line and a null pointer all give empty text.
 */
#include "CommandLine.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ArgumentCase {
    const wchar_t* commandLine;
    const wchar_t* argumentText;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.commandLine); }

class ArgumentTextTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentTextTest, IsTheRestOfTheLineAfterTheProgramNameAndItsBlanks)
{
    EXPECT_EQ(std::wstring(GetParam().argumentText), ArgumentText(GetParam().commandLine));
}

const ArgumentCase kCases[] = {
    {L"update.exe", L""},
    {L"update.exe   ", L""},
    {L"update.exe {\"flag\":\"1\"}", L"{\"flag\":\"1\"}"},
    {L"update.exe {\"a\": \"b c\"}  ", L"{\"a\": \"b c\"}  "},
    {L"\"C:\\Program Files\\vemo\\Updater\\update.exe\"  {\"a\":1}", L"{\"a\":1}"},
    {L"\"C:\\a b\\update.exe\"x y", L"y"},
    {L"C:\\a\"b c\"d\\update.exe z", L"z"},
    {L"update.exe\t\r\n{}", L"{}"},
    {L"update.exe \"quoted\" \"text\"", L"\"quoted\" \"text\""},
    {L"\"unterminated quote", L""},
    {L"", L""},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, ArgumentTextTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ArgumentCase>& info) {
                             return CaseName(info.param.commandLine);
                         });

TEST(ArgumentText, NoCommandLineGivesNoText)
{
    EXPECT_EQ(L"", ArgumentText(nullptr));
}

}  // namespace
