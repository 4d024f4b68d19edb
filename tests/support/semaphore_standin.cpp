// Stand-in for a program without a window that makes a named semaphore before the updater does:
//   semaphore_standin.exe NAME READY_FILE LIFETIME_MS [deny-all]
// Creates the semaphore NAME (with default security, or with deny-all: a DACL that grants nobody
// anything), then creates READY_FILE and holds the semaphore for LIFETIME_MS milliseconds.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    SECURITY_DESCRIPTOR descriptor;
    ACL emptyAcl;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    const bool denyAll = argc > 4 && wcscmp(argv[4], L"deny-all") == 0;
    if (denyAll && !(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                     InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION) &&
                     SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyAcl, FALSE)))
        return 3;
    HANDLE semaphore = CreateSemaphoreW(denyAll ? &attributes : nullptr, 1, 1, argv[1]);
    if (!semaphore || GetLastError() == ERROR_ALREADY_EXISTS)
        return 4;
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 5;
    CloseHandle(ready);
    Sleep(static_cast<DWORD>(wcstoul(argv[3], nullptr, 10)));
    CloseHandle(semaphore);
    return 0;
}
