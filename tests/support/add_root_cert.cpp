// Adds a certificate to the machine's trusted root store (LOCAL_MACHINE "ROOT"), so that TLS
// clients trusting the Windows store accept servers it has signed. For test authorities only.
//   add_root_cert.exe CERT_FILE
// CERT_FILE is DER or PEM ("-----BEGIN CERTIFICATE-----"). Adding a certificate that is already
// there replaces it, so running this again is harmless. Exit code 0 when the certificate is in the
// store; 2 on bad usage, 3 when the file cannot be read or decoded, 4 when the store cannot be
// opened, 5 when the certificate cannot be added.
#include "WholeFile.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool DecodePem(const std::string& pem, std::vector<BYTE>& der)
{
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
        return false;
    der.resize(size);
    return CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                der.data(), &size, nullptr, nullptr) != FALSE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fwprintf(stderr, L"usage: add_root_cert CERT_FILE\n");
        return 2;
    }
    std::string bytes;
    if (!ReadWholeFile(argv[1], bytes) || bytes.empty()) {
        fwprintf(stderr, L"add_root_cert: cannot read the certificate file\n");
        return 3;
    }
    std::vector<BYTE> der;
    if (bytes.find("-----BEGIN") != std::string::npos) {
        if (!DecodePem(bytes, der)) {
            fwprintf(stderr, L"add_root_cert: cannot decode the PEM text, err=%lu\n", GetLastError());
            return 3;
        }
    } else {
        der.assign(bytes.begin(), bytes.end());
    }

    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (store == nullptr) {
        fwprintf(stderr, L"add_root_cert: cannot open the ROOT store, err=%lu\n", GetLastError());
        return 4;
    }
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                        static_cast<DWORD>(der.size()),
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(store, 0);
    if (!added) {
        fwprintf(stderr, L"add_root_cert: cannot add the certificate, err=%lu\n", error);
        return 5;
    }
    return 0;
}
