// Reads a version list from a file (UTF-8) the way the updater reads its command line, and prints
// what it would install.   versionlist_tool.exe LIST.json
#include "TextConvert.h"
#include "UpdateTask.h"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace {

void Print(const std::wstring& text)
{
    const std::string utf8 = WideToUtf8(text);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        Print(L"usage: versionlist_tool LIST.json\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        Print(L"cannot open " + std::wstring(argv[1]) + L"\n");
        return 2;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();

    std::vector<UpdateTask> tasks;
    if (!ReadVersionList(Utf8ToWide(bytes.str()), tasks)) {
        Print(L"refused: the updater would stay idle\n");
        return 1;
    }
    Print(L"accepted\n" + MakeUpdateHeadline(static_cast<int>(tasks.size())) + L"\n");
    for (size_t i = 0; i < tasks.size(); ++i) {
        Print(L"patch " + std::to_wstring(i + 1) + L": " + Utf8ToWide(tasks[i].url) + L"\n  md5 " +
              Utf8ToWide(tasks[i].md5) + L"\n  notes " + tasks[i].content + L"\n");
    }
    return 0;
}
