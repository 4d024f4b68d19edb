// Stand-in for one of the client's processes: holds a file open and waits, then ends by itself.
//   idle_standin.exe LOCK_FILE [LIFETIME_MS [PROCESS_ACCESS]]
// LOCK_FILE is created and kept open without sharing for as long as the process lives, so its
// existence tells that the process runs and its lock tells whether the process has ended.
// LIFETIME_MS defaults to 60000, so a stand-in nobody stops does not outlive its test for long.
// PROCESS_ACCESS, a security descriptor in SDDL ("D:P" lets nobody open the process), replaces the
// process's own access list before the lock file is made, as a program that keeps others from
// ending it does.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cwchar>

namespace {

bool LimitAccessToProcess(const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    const bool limited = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present &&
                         SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return limited;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const DWORD lifetime = argc > 2 ? static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)) : 60000;
    if (argc > 3 && !LimitAccessToProcess(argv[3]))
        return 4;
    HANDLE lock = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock == INVALID_HANDLE_VALUE)
        return 3;
    Sleep(lifetime);
    CloseHandle(lock);
    return 0;
}
