/*
 * Checks ReadVersionList, which turns the wide JSON text of a version list into UpdateTask entries
 * or refuses the whole document, together with the update headline and the task list that queues
 * copies of tasks. Rows are grouped by what they vary: the flag member, the document's shape and
 * the version_list member; further tests check element order, encodings and how member values of
 * each JSON type read as text.
 */
#include "UpdateTask.h"

#include "CaseName.h"

#include <gtest/gtest.h>

namespace {

struct ListCase {
    const char* name;
    std::wstring text;
    bool accepted;
    size_t taskCount;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// Builds {"flag":"1","x":[[...]]} with depth nested arrays, e.g. depth 2 gives "x":[[]], to probe
// the nesting limit; there is no version_list member, so an accepted result has no tasks.
std::wstring Nested(int depth)
{
    return L"{\"flag\":\"1\",\"x\":" + std::wstring(depth, L'[') + std::wstring(depth, L']') + L"}";
}

class VersionListCases : public ::testing::TestWithParam<ListCase> {};

TEST_P(VersionListCases, AcceptsOrRefusesTheWholeList)
{
    const ListCase& c = GetParam();
    std::vector<UpdateTask> tasks;
    // ASSERT so a wrong verdict stops the row before the count is read; the count means something
    // only for an accepted list.
    ASSERT_EQ(c.accepted, ReadVersionList(c.text, tasks));
    if (c.accepted) {
        EXPECT_EQ(c.taskCount, tasks.size());
    }
}

// Everything after the flag's value: a second member holding one task, then the closing brace.
const std::wstring kOneTask = L",\"version_list\":[{\"file_url\":\"http://h/p.zip\",\"file_md5\":\"ab\",\"content\":\"c\"}]}";

// The flag must be a JSON string whose text reads as the number 1: blanks, zeros and a single plus
// before it and any text after it are allowed, while a JSON number or boolean, another value,
// hexadecimal, a minus, two signs, empty text or a NUL first are refused. Values that overflow are
// refused rather than wrapped, as 4294967297 would be 1 in 32 bits.
INSTANTIATE_TEST_SUITE_P(Flag, VersionListCases, ::testing::Values(
    ListCase{"text_1", L"{\"flag\":\"1\"" + kOneTask, true, 1},
    ListCase{"text_01", L"{\"flag\":\"01\"" + kOneTask, true, 1},
    ListCase{"text_plus_1", L"{\"flag\":\"+1\"" + kOneTask, true, 1},
    ListCase{"text_1_5", L"{\"flag\":\"1.5\"" + kOneTask, true, 1},
    ListCase{"text_1x", L"{\"flag\":\"1x\"" + kOneTask, true, 1},
    ListCase{"leading_blanks", L"{\"flag\":\" \\t\\n1\"" + kOneTask, true, 1},
    ListCase{"many_zeros", L"{\"flag\":\"" + std::wstring(200, L'0') + L"1\"" + kOneTask, true, 1},
    ListCase{"number_1", L"{\"flag\":1" + kOneTask, false, 0},
    ListCase{"text_2", L"{\"flag\":\"2\"" + kOneTask, false, 0},
    ListCase{"text_0x1", L"{\"flag\":\"0x1\"" + kOneTask, false, 0},
    ListCase{"text_minus_1", L"{\"flag\":\"-1\"" + kOneTask, false, 0},
    ListCase{"text_true", L"{\"flag\":\"true\"" + kOneTask, false, 0},
    ListCase{"empty_text", L"{\"flag\":\"\"" + kOneTask, false, 0},
    ListCase{"two_signs", L"{\"flag\":\"+-1\"" + kOneTask, false, 0},
    ListCase{"wraps_to_1_in_32_bits", L"{\"flag\":\"4294967297\"" + kOneTask, false, 0},
    ListCase{"very_long_digits", L"{\"flag\":\"1" + std::wstring(400, L'9') + L"\"" + kOneTask, false, 0},
    ListCase{"nul_before_1", L"{\"flag\":\"\\u00001\"" + kOneTask, false, 0},
    ListCase{"true", L"{\"flag\":true" + kOneTask, false, 0},
    ListCase{"missing", L"{\"x\":\"1\"" + kOneTask, false, 0}),
    RowName{});

// Only an object at the root is read; a string holding object text is not parsed again, comments
// are allowed, and 100 nested arrays pass where 1200 are refused.
INSTANTIATE_TEST_SUITE_P(Document, VersionListCases, ::testing::Values(
    ListCase{"empty_text", L"", false, 0},
    ListCase{"not_json", L"flag=1", false, 0},
    ListCase{"truncated", L"{\"flag\":\"1\",\"version_list\":[", false, 0},
    ListCase{"root_array", L"[{\"flag\":\"1\"}]", false, 0},
    ListCase{"root_string", L"\"{\\\"flag\\\":\\\"1\\\"}\"", false, 0},
    ListCase{"root_number", L"1", false, 0},
    ListCase{"root_null", L"null", false, 0},
    ListCase{"too_deep", Nested(1200), false, 0},
    ListCase{"deep_but_allowed", Nested(100), true, 0},
    ListCase{"comments", L"/* list */ {\"flag\":\"1\" // flag\n}", true, 0},
    ListCase{"other_members_ignored", L"{\"flag\":\"1\",\"extra\":{\"a\":[1,2]}" + kOneTask, true, 1}),
    RowName{});

// A version_list that is absent, null, a scalar or empty yields no tasks, yet an object with
// members is refused; in an array, null and object elements each give a task, while one element of
// another type refuses the whole list, even after a valid one.
INSTANTIATE_TEST_SUITE_P(VersionListMember, VersionListCases, ::testing::Values(
    ListCase{"missing", L"{\"flag\":\"1\"}", true, 0},
    ListCase{"null", L"{\"flag\":\"1\",\"version_list\":null}", true, 0},
    ListCase{"string", L"{\"flag\":\"1\",\"version_list\":\"abc\"}", true, 0},
    ListCase{"number", L"{\"flag\":\"1\",\"version_list\":7}", true, 0},
    ListCase{"boolean", L"{\"flag\":\"1\",\"version_list\":true}", true, 0},
    ListCase{"empty_object", L"{\"flag\":\"1\",\"version_list\":{}}", true, 0},
    ListCase{"empty_array", L"{\"flag\":\"1\",\"version_list\":[]}", true, 0},
    ListCase{"object_with_members", L"{\"flag\":\"1\",\"version_list\":{\"0\":{}}}", false, 0},
    ListCase{"null_element", L"{\"flag\":\"1\",\"version_list\":[null]}", true, 1},
    ListCase{"empty_element", L"{\"flag\":\"1\",\"version_list\":[{}]}", true, 1},
    ListCase{"number_element", L"{\"flag\":\"1\",\"version_list\":[{},3]}", false, 0},
    ListCase{"string_element", L"{\"flag\":\"1\",\"version_list\":[\"a\"]}", false, 0},
    ListCase{"array_element", L"{\"flag\":\"1\",\"version_list\":[[]]}", false, 0}),
    RowName{});

// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; on
// refusal the failure is recorded and the vector is returned as it stands.
std::vector<UpdateTask> ReadAccepted(const std::wstring& text)
{
    std::vector<UpdateTask> tasks;
    EXPECT_TRUE(ReadVersionList(text, tasks));
    return tasks;
}

} // namespace

TEST(VersionList, TasksFollowTheArrayOrder)
{
    // Address and checksum come out as narrow strings and content as wide text, each kept as
    // written: markup in content and the checksum's letter case are not altered.
    const auto tasks = ReadAccepted(
        L"{\"flag\":\"1\",\"version_list\":["
        L"{\"file_url\":\"http://h/1.zip\",\"file_md5\":\"m1\",\"content\":\"<a>一</a>\"},"
        L"{\"file_url\":\"http://h/2.zip\",\"file_md5\":\"m2\",\"content\":\"二\"},"
        L"{\"file_url\":\"http://h/3.zip\",\"file_md5\":\"M3\",\"content\":\"三\"}]}");
    ASSERT_EQ(3u, tasks.size());
    EXPECT_EQ("http://h/1.zip", tasks[0].url);
    EXPECT_EQ("m1", tasks[0].md5);
    EXPECT_EQ(L"<a>一</a>", tasks[0].content);
    EXPECT_EQ("http://h/2.zip", tasks[1].url);
    EXPECT_EQ("http://h/3.zip", tasks[2].url);
    EXPECT_EQ("M3", tasks[2].md5);
    EXPECT_EQ(L"三", tasks[2].content);
}

TEST(VersionList, UrlKeepsItsUtf8Bytes)
{
    const auto tasks = ReadAccepted(L"{\"flag\":\"1\",\"version_list\":[{\"file_url\":\"http://h/补丁.zip\"}]}");
    ASSERT_EQ(1u, tasks.size());
    // The address is compared as narrow bytes, so characters outside ASCII in the wide JSON must
    // come out in UTF-8.
    EXPECT_EQ("http://h/\xE8\xA1\xA5\xE4\xB8\x81.zip", tasks[0].url);
}

TEST(VersionList, NullElementGivesAnEmptyTask)
{
    const auto tasks = ReadAccepted(L"{\"flag\":\"1\",\"version_list\":[null]}");
    ASSERT_EQ(1u, tasks.size());
    EXPECT_EQ("", tasks[0].url);
    EXPECT_EQ("", tasks[0].md5);
    EXPECT_EQ(L"", tasks[0].content);
}

struct MemberCase {
    const char* name;
    const wchar_t* json;
    const char* text;
};

void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

class MemberTextCases : public ::testing::TestWithParam<MemberCase> {};

TEST_P(MemberTextCases, ReadsAsTheStringConversionGivesIt)
{
    const MemberCase& c = GetParam();
    const auto tasks = ReadAccepted(std::wstring(L"{\"flag\":\"1\",\"version_list\":[{\"file_url\":") + c.json +
                                    L",\"file_md5\":" + c.json + L",\"content\":" + c.json + L"}]}");
    ASSERT_EQ(1u, tasks.size());
    EXPECT_EQ(c.text, tasks[0].url);
    EXPECT_EQ(c.text, tasks[0].md5);
    // Widens the expected text byte by byte, which matches because every expected text here is
    // ASCII.
    EXPECT_EQ(std::wstring(c.text, c.text + std::char_traits<char>::length(c.text)), tasks[0].content);
}

// The same JSON value fills all three members; scalars read as their text, while null, arrays and
// objects read as empty.
INSTANTIATE_TEST_SUITE_P(Types, MemberTextCases, ::testing::Values(
    MemberCase{"null", L"null", ""},
    MemberCase{"string", L"\"abc\"", "abc"},
    MemberCase{"integer", L"5", "5"},
    MemberCase{"negative", L"-12", "-12"},
    MemberCase{"real", L"1.5", "1.5"},
    MemberCase{"true", L"true", "true"},
    MemberCase{"false", L"false", "false"},
    MemberCase{"array", L"[1,2]", ""},
    MemberCase{"object", L"{\"a\":\"b\"}", ""}),
    RowName{});

TEST(VersionList, HeadlineCountsThePatches)
{
    // The count is put into a fixed sentence, and 0 is written like any other number.
    EXPECT_EQ(std::wstring(L"正在为您更新至最新版本，共有3个补丁需要下载"), MakeUpdateHeadline(3));
    EXPECT_EQ(std::wstring(L"正在为您更新至最新版本，共有0个补丁需要下载"), MakeUpdateHeadline(0));
}

TEST(UpdateTaskList, KeepsCopiesInPushOrder)
{
    CUpdateTaskList list;
    UpdateTask task;
    task.url = "first";
    list.Push(task);
    task.url = "second";
    list.Push(task);
    // Changed after both pushes to show the list kept copies of task.
    task.url = "changed after push";
    ASSERT_NE(nullptr, list.GetQueue());
    ASSERT_EQ(2u, list.GetQueue()->size());
    EXPECT_EQ("first", (*list.GetQueue())[0].url);
    EXPECT_EQ("second", (*list.GetQueue())[1].url);
}

TEST(UpdateTaskList, GlobalListStartsEmpty)
{
    // Holds while nothing run before it pushes onto the global list; no test in this file does.
    EXPECT_TRUE(g_updateTasks.GetQueue()->empty());
}
