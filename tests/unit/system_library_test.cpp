#include "PathText.h"
#include "SystemImports.h"
#include "SystemLibrary.h"

#include "CaseName.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <string>
#include <vector>

// This program runs with WINEDLLOVERRIDES="bcrypt,crypt32,msimg32=n,b" (tests/unit/CMakeLists.txt):
// a library of those names that a search finds outside the system folder is loaded as found, as on
// Windows, where none is a known system library. Its tests also run in one process (under
// emulation, tests/emulated): the library LoadSystemLibrary is tried on is msimg32, which nothing
// else here loads, so that each row finds it not loaded.

// The import slots themselves, read as memory: the compiler takes a slot's value as fixed once read.
#define VEMO_SLOT_OF(function, bytes) \
    extern "C" const void* const volatile slotOf##function asm(VEMO_IMPORT_SLOT_NAME(function, bytes))
VEMO_SLOT_OF(CertOpenSystemStoreA, 8);
VEMO_SLOT_OF(CertCloseStore, 8);
VEMO_SLOT_OF(CertEnumCertificatesInStore, 8);
VEMO_SLOT_OF(CertFreeCertificateContext, 4);
VEMO_SLOT_OF(CertGetEnhancedKeyUsage, 16);
VEMO_SLOT_OF(CertGetIntendedKeyUsage, 16);

namespace {

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

std::wstring ModulePath(HMODULE module)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

// The file of the module that holds address, or "" when none does.
std::wstring ModuleOf(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return std::wstring();
    return ModulePath(module);
}

std::wstring MarkerBesideThisProgram()
{
    return GetFolderPart(ModulePath(nullptr)) + L"\\library_marker.dll";
}

// Libraries of the given names that only leave a mark when loaded (tests/support/library_marker.c),
// in a folder the search for a library by its bare name looks in before the system folder.
class PlantedLibraries {
public:
    explicit PlantedLibraries(const std::vector<std::wstring>& names)
    {
        for (const std::wstring& name : names)
            m_copied = CopyFileW(MarkerBesideThisProgram().c_str(), (m_folder / name).c_str(), FALSE) && m_copied;
        m_searched = SetDllDirectoryW(m_folder.Path().c_str()) != FALSE;
    }
    ~PlantedLibraries() { SetDllDirectoryW(nullptr); }

    bool Ready() const { return m_copied && m_searched; }
    bool Loaded(const std::wstring& name) const
    {
        return GetFileAttributesW((m_folder / name + L".loaded").c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    TempFolder m_folder;
    bool m_copied = true;
    bool m_searched = false;
};

struct SearchCase {
    const char* name;
    ESystemFolderSearch how;
};

class LoadSystemLibraryTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(LoadSystemLibraryTest, TakesTheSystemFoldersLibraryAndNeverOneTheSearchFindsElsewhere)
{
    PlantedLibraries planted({L"msimg32.dll"});
    ASSERT_TRUE(planted.Ready());
    ASSERT_EQ(nullptr, GetModuleHandleW(L"msimg32.dll"));

    const HMODULE library = LoadSystemLibrary(L"msimg32.dll", GetParam().how);
    ASSERT_NE(nullptr, library) << GetLastError();
    EXPECT_TRUE(SamePathText(SystemFolder() + L"\\msimg32.dll", ModulePath(library))) << ModulePath(library).c_str();
    EXPECT_FALSE(planted.Loaded(L"msimg32.dll"));
    FreeLibrary(library);
    ASSERT_EQ(nullptr, GetModuleHandleW(L"msimg32.dll"));

    // What the same search by the bare name would have taken: the planted library.
    const HMODULE bare = LoadLibraryW(L"msimg32.dll");
    EXPECT_TRUE(planted.Loaded(L"msimg32.dll")) << "the plant is not where a search by name looks";
    if (bare)
        FreeLibrary(bare);
}

INSTANTIATE_TEST_SUITE_P(Searches, LoadSystemLibraryTest,
                         ::testing::Values(SearchCase{"SearchFlag", ESystemFolderSearch::SearchFlag},
                                           SearchCase{"FullPath", ESystemFolderSearch::FullPath}),
                         RowName{});

TEST(LoadSystemLibrary, AMissingLibraryGivesNothingAndSaysWhy)
{
    for (const ESystemFolderSearch how : {ESystemFolderSearch::SearchFlag, ESystemFolderSearch::FullPath}) {
        SetLastError(0);
        EXPECT_EQ(nullptr, LoadSystemLibrary(L"vemo-no-such-library.dll", how));
        EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    }
}

TEST(SystemFolderSearch, ThisSystemHasTheSearchFlag)
{
    EXPECT_EQ(ESystemFolderSearch::SearchFlag, SystemFolderSearchOfThisSystem());
}

TEST(StdcallArgumentBytes, EachArgumentTakesAtLeastFourBytes)
{
    EXPECT_EQ(0u, StdcallArgumentBytes(static_cast<DWORD(WINAPI*)()>(nullptr)));
    EXPECT_EQ(12u, StdcallArgumentBytes(static_cast<BOOL(WINAPI*)(char, short, int)>(nullptr)));
    EXPECT_EQ(sizeof(void*) + 8 + 4, StdcallArgumentBytes(static_cast<BOOL(WINAPI*)(void*, ULONGLONG, WORD)>(nullptr)));
}

// Every certificate-store function libcurl calls, called as libcurl calls it: through its import
// slot, which starts at our resolver and then holds crypt32's own function from the system folder.
TEST(SystemImports, TheCertificateStoreFunctionsComeFromTheSystemFoldersCrypt32)
{
    PlantedLibraries planted({L"crypt32.dll"});
    ASSERT_TRUE(planted.Ready());
    const std::wstring own = ModulePath(nullptr);
    const std::wstring crypt32 = SystemFolder() + L"\\crypt32.dll";
    EXPECT_TRUE(SamePathText(own, ModuleOf(slotOfCertOpenSystemStoreA)))
        << "before the first call the slot holds the resolver";

    const HCERTSTORE store = CertOpenSystemStoreA(0, "ROOT");
    ASSERT_NE(nullptr, store) << GetLastError();
    const PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(store, nullptr);
    ASSERT_NE(nullptr, certificate) << "the trusted root store is empty";
    DWORD usageBytes = 0;
    SetLastError(0);
    const BOOL enhanced = CertGetEnhancedKeyUsage(certificate, 0, nullptr, &usageBytes);
    EXPECT_TRUE(enhanced || GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND)) << GetLastError();
    BYTE usage[2] = {};
    SetLastError(0);
    const BOOL intended = CertGetIntendedKeyUsage(X509_ASN_ENCODING, certificate->pCertInfo, usage, sizeof usage);
    EXPECT_TRUE(intended || GetLastError() == 0) << GetLastError();
    // Each step of the enumeration frees the context it is given.
    int count = 1;
    for (PCCERT_CONTEXT next = CertEnumCertificatesInStore(store, certificate); next;
         next = CertEnumCertificatesInStore(store, next))
        ++count;
    EXPECT_GT(count, 1);
    const PCCERT_CONTEXT again = CertEnumCertificatesInStore(store, nullptr);
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(CertFreeCertificateContext(again));
    EXPECT_TRUE(CertCloseStore(store, 0));

    for (const void* function : {slotOfCertOpenSystemStoreA, slotOfCertCloseStore, slotOfCertEnumCertificatesInStore,
                                 slotOfCertFreeCertificateContext, slotOfCertGetEnhancedKeyUsage,
                                 slotOfCertGetIntendedKeyUsage})
        EXPECT_TRUE(SamePathText(crypt32, ModuleOf(function))) << ModuleOf(function).c_str();
    EXPECT_FALSE(planted.Loaded(L"crypt32.dll"));
}

TEST(SystemImports, BCryptGenRandomGivesRandomBytesFromTheSystemFoldersBcrypt)
{
    PlantedLibraries planted({L"bcrypt.dll"});
    ASSERT_TRUE(planted.Ready());
    unsigned char first[32] = {}, second[32] = {};
    ASSERT_EQ(0, BCryptGenRandom(nullptr, first, sizeof first, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
    ASSERT_EQ(0, BCryptGenRandom(nullptr, second, sizeof second, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
    EXPECT_NE(0, memcmp(first, second, sizeof first));
    EXPECT_NE(std::string(32, '\0'), std::string(reinterpret_cast<char*>(first), sizeof first));
    const HMODULE bcrypt = GetModuleHandleW(L"bcrypt.dll");
    ASSERT_NE(nullptr, bcrypt);
    EXPECT_TRUE(SamePathText(SystemFolder() + L"\\bcrypt.dll", ModulePath(bcrypt))) << ModulePath(bcrypt).c_str();
    EXPECT_FALSE(planted.Loaded(L"bcrypt.dll"));
}

}  // namespace
