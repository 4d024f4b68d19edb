// The functions of system libraries that are no known system libraries which libcurl calls: the
// certificate-store functions of crypt32.dll (to trust the Windows store), through slots filled at
// the first call (SystemImports.h), and BCryptGenRandom of bcrypt.dll, which it calls directly.
// Neither library's import library is linked: a name wrong here leaves libcurl's reference
// unresolved and fails the link.
#include "SystemImports.h"

#include <bcrypt.h>
#include <wincrypt.h>

// The slot of function, taking `bytes` bytes of arguments on 32-bit Windows.
#define VEMO_CRYPT32_SLOT(function, bytes)                                                             \
    static_assert(sizeof(void*) != 4 || StdcallArgumentBytes(&::function) == (bytes), #function);      \
    extern "C" decltype(&::function) slot_##function asm(VEMO_IMPORT_SLOT_NAME(function, bytes))

VEMO_CRYPT32_SLOT(CertOpenSystemStoreA, 8);
VEMO_CRYPT32_SLOT(CertCloseStore, 8);
VEMO_CRYPT32_SLOT(CertEnumCertificatesInStore, 8);
VEMO_CRYPT32_SLOT(CertFreeCertificateContext, 4);
VEMO_CRYPT32_SLOT(CertGetEnhancedKeyUsage, 16);
VEMO_CRYPT32_SLOT(CertGetIntendedKeyUsage, 16);

namespace {

const wchar_t kCrypt32[] = L"crypt32.dll";

#define VEMO_CRYPT32_FUNCTION(function) ResolveImport(&slot_##function, kCrypt32, #function)

// Each resolver calls the function it resolved; where it could not, it fails as the function does.
HCERTSTORE WINAPI FirstCertOpenSystemStoreA(HCRYPTPROV_LEGACY provider, LPCSTR protocol)
{
    const auto function = VEMO_CRYPT32_FUNCTION(CertOpenSystemStoreA);
    return function ? function(provider, protocol) : nullptr;
}

BOOL WINAPI FirstCertCloseStore(HCERTSTORE store, DWORD flags)
{
    const auto function = VEMO_CRYPT32_FUNCTION(CertCloseStore);
    return function ? function(store, flags) : FALSE;
}

PCCERT_CONTEXT WINAPI FirstCertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous)
{
    const auto function = VEMO_CRYPT32_FUNCTION(CertEnumCertificatesInStore);
    return function ? function(store, previous) : nullptr;
}

BOOL WINAPI FirstCertFreeCertificateContext(PCCERT_CONTEXT context)
{
    const auto function = VEMO_CRYPT32_FUNCTION(CertFreeCertificateContext);
    return function ? function(context) : FALSE;
}

BOOL WINAPI FirstCertGetEnhancedKeyUsage(PCCERT_CONTEXT context, DWORD flags, PCERT_ENHKEY_USAGE usage, DWORD* size)
{
    const auto function = VEMO_CRYPT32_FUNCTION(CertGetEnhancedKeyUsage);
    return function ? function(context, flags, usage, size) : FALSE;
}

BOOL WINAPI FirstCertGetIntendedKeyUsage(DWORD encoding, PCERT_INFO info, BYTE* usage, DWORD size)
{
    const auto function = VEMO_CRYPT32_FUNCTION(CertGetIntendedKeyUsage);
    return function ? function(encoding, info, usage, size) : FALSE;
}

}  // namespace

decltype(&::CertOpenSystemStoreA) slot_CertOpenSystemStoreA = FirstCertOpenSystemStoreA;
decltype(&::CertCloseStore) slot_CertCloseStore = FirstCertCloseStore;
decltype(&::CertEnumCertificatesInStore) slot_CertEnumCertificatesInStore = FirstCertEnumCertificatesInStore;
decltype(&::CertFreeCertificateContext) slot_CertFreeCertificateContext = FirstCertFreeCertificateContext;
decltype(&::CertGetEnhancedKeyUsage) slot_CertGetEnhancedKeyUsage = FirstCertGetEnhancedKeyUsage;
decltype(&::CertGetIntendedKeyUsage) slot_CertGetIntendedKeyUsage = FirstCertGetIntendedKeyUsage;

extern "C" NTSTATUS WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG size, ULONG flags)
{
    static const auto function = ResolveFunction<decltype(&BCryptGenRandom)>(L"bcrypt.dll", "BCryptGenRandom");
    return function ? function(algorithm, buffer, size, flags) : static_cast<NTSTATUS>(0xC0000135L);  // DLL not found
}
