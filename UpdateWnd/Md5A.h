// MD5 message digest (RFC 1321) and the digest text of a whole file.
#pragma once

#include <string>

// The running state of one digest; owned by the caller, so one CMd5A serves any number of digests.
struct Md5Context {
    unsigned int state[4];    // chaining values A, B, C, D
    unsigned int count[2];    // message length in bits, modulo 2^64, low word first
    unsigned char buffer[64]; // input taken in but not yet transformed
};

class CMd5A {
public:
    CMd5A();
    virtual ~CMd5A();

    // Starts a digest: zero length, the standard initial chaining values.
    void Init(Md5Context& context);
    // Takes length bytes of input; any split of a message among calls gives the same digest.
    void Update(Md5Context& context, const unsigned char* input, unsigned int length);
    // Pads, appends the bit count and writes the 16-byte digest; the context is left all zeros.
    void Final(unsigned char digest[16], Md5Context& context);

    // The compression of one 64-byte block into state.
    void Transform(unsigned int state[4], const unsigned char block[64]);
    // 32-bit words to little-endian bytes; length in bytes, a multiple of 4.
    void Encode(unsigned char* output, const unsigned int* input, unsigned int length);
    // Little-endian bytes to 32-bit words; length in bytes, a multiple of 4.
    void Decode(unsigned int* output, const unsigned char* input, unsigned int length);
    void MemCopy(unsigned char* output, const unsigned char* input, unsigned int length);
    void MemSet(unsigned char* output, int value, unsigned int length);

    // The lower-case hexadecimal digit of the low four bits of value.
    static char HexDigit(unsigned char value);

    // The digest of the file at path as 32 lower-case hexadecimal digits; "" when the file cannot
    // be opened (missing, a folder, no access). The file is read in small pieces, never held whole.
    std::string GetFileMd5(const std::wstring& path);
};
