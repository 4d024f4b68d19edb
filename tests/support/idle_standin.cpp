// Stand-in for one of the client's processes: holds a file open and waits, then ends by itself.
//   idle_standin.exe LOCK_FILE [LIFETIME_MS]
// LOCK_FILE is created and kept open without sharing for as long as the process lives, so its
// existence tells that the process runs and its lock tells whether the process has ended.
// LIFETIME_MS defaults to 60000, so a stand-in nobody stops does not outlive its test for long.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const DWORD lifetime = argc > 2 ? static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)) : 60000;
    HANDLE lock = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock == INVALID_HANDLE_VALUE)
        return 3;
    Sleep(lifetime);
    CloseHandle(lock);
    return 0;
}
