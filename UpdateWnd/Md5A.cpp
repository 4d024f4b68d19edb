/*
 * Computes MD5 digests over a caller-owned context: Init sets it, Update gathers bytes in a
 * 64-byte buffer and compresses each full block with Transform, and Final pads, appends the bit
 * length and writes the 16 digest bytes. Encode and Decode move between 32-bit words and
 * little-endian bytes. GetFileMd5 runs Init, Update and Final over a file and renders the digest
 * as hexadecimal text.
 */
#include "Md5A.h"

#include <cstdio>

namespace {

// Final's padding is one byte with only its top bit set, then zeros; Final takes between 1 and 64
// bytes of it.
const unsigned char kPadding[64] = {0x80};

enum : unsigned int {
    S11 = 7, S12 = 12, S13 = 17, S14 = 22,
    S21 = 5, S22 = 9, S23 = 14, S24 = 20,
    S31 = 4, S32 = 11, S33 = 16, S34 = 23,
    S41 = 6, S42 = 10, S43 = 15, S44 = 21,
};

inline unsigned int F(unsigned int x, unsigned int y, unsigned int z) { return (x & y) | (~x & z); }
inline unsigned int G(unsigned int x, unsigned int y, unsigned int z) { return (x & z) | (y & ~z); }
inline unsigned int H(unsigned int x, unsigned int y, unsigned int z) { return x ^ y ^ z; }
inline unsigned int I(unsigned int x, unsigned int y, unsigned int z) { return y ^ (x | ~z); }
// n only comes from the S constants, 4 to 23, so neither shift is by 0 or 32, which C++ leaves
// undefined for a 32-bit value.
inline unsigned int RotateLeft(unsigned int x, unsigned int n) { return (x << n) | (x >> (32 - n)); }

// The RFC's FF, GG, HH and II steps differ only in their round function.
template <unsigned int Round(unsigned int, unsigned int, unsigned int)>
inline void Step(unsigned int& a, unsigned int b, unsigned int c, unsigned int d, unsigned int x, unsigned int s,
                 unsigned int ac)
{
    // All sums wrap modulo 2^32, as unsigned arithmetic does; the rotated value is then offset by
    // b.
    a += Round(b, c, d) + x + ac;
    a = RotateLeft(a, s) + b;
}
constexpr auto FF = Step<F>;
constexpr auto GG = Step<G>;
constexpr auto HH = Step<H>;
constexpr auto II = Step<I>;

// One read of the digest loop; the stream's own buffer is larger so the file is fetched in big pieces.
const size_t kReadSize = 512;
const size_t kStreamBufferSize = 64 * 1024;

}  // namespace

CMd5A::CMd5A() {}

CMd5A::~CMd5A() {}

void CMd5A::Init(Md5Context& context)
{
    context.count[0] = context.count[1] = 0;
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
}

void CMd5A::Update(Md5Context& context, const unsigned char* input, unsigned int length)
{
    // The number of bytes already waiting in buffer is the byte count modulo 64. Example: after 70
    // bytes count[0] is 560, 560 >> 3 = 70, and 70 & 63 = 6.
    unsigned int index = (context.count[0] >> 3) & 0x3F;
    // count holds the bit length in two words. A low word that wraps ends below the amount added,
    // so 1 is carried into count[1]. Then length >> 29 adds the bits of length << 3 that were
    // shifted past 32.
    if ((context.count[0] += (length << 3)) < (length << 3))
        context.count[1]++;
    context.count[1] += (length >> 29);

    // Example: with index 6 and length 200, 58 bytes complete the buffer. Blocks at input offsets
    // 58 and 122 are transformed, i stops at 186, and the last 14 bytes are buffered, matching (6
    // + 200) mod 64 = 14. When length < partLen, i stays 0 and all of the input is appended.
    unsigned int partLen = 64 - index;
    unsigned int i = 0;
    if (length >= partLen) {
        MemCopy(&context.buffer[index], input, partLen);
        Transform(context.state, context.buffer);
        for (i = partLen; i + 63 < length; i += 64)
            Transform(context.state, &input[i]);
        index = 0;
    }
    MemCopy(&context.buffer[index], &input[i], length - i);
}

void CMd5A::Final(unsigned char digest[16], Md5Context& context)
{
    // The count is encoded first because the padding Updates below add to it.
    unsigned char bits[8];
    Encode(bits, context.count, 8);

    unsigned int index = (context.count[0] >> 3) & 0x3f;
    // Padding brings the buffered bytes to 56 modulo 64, so the 8 count bytes end a block.
    // Example: index 60 gives 120 - 60 = 60 pad bytes, and 60 + 60 + 8 = 128, which is two whole
    // blocks.
    unsigned int padLen = (index < 56) ? (56 - index) : (120 - index);
    Update(context, kPadding, padLen);
    Update(context, bits, 8);

    Encode(digest, context.state, 16);
    MemSet(reinterpret_cast<unsigned char*>(&context), 0, sizeof(context));
}

void CMd5A::Transform(unsigned int state[4], const unsigned char block[64])
{
    // Each of the four rounds uses all sixteen message words once, in its own order, and the roles
    // of a, b, c and d rotate from step to step.
    unsigned int a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    Decode(x, block, 64);

    FF(a, b, c, d, x[0], S11, 0xd76aa478);
    FF(d, a, b, c, x[1], S12, 0xe8c7b756);
    FF(c, d, a, b, x[2], S13, 0x242070db);
    FF(b, c, d, a, x[3], S14, 0xc1bdceee);
    FF(a, b, c, d, x[4], S11, 0xf57c0faf);
    FF(d, a, b, c, x[5], S12, 0x4787c62a);
    FF(c, d, a, b, x[6], S13, 0xa8304613);
    FF(b, c, d, a, x[7], S14, 0xfd469501);
    FF(a, b, c, d, x[8], S11, 0x698098d8);
    FF(d, a, b, c, x[9], S12, 0x8b44f7af);
    FF(c, d, a, b, x[10], S13, 0xffff5bb1);
    FF(b, c, d, a, x[11], S14, 0x895cd7be);
    FF(a, b, c, d, x[12], S11, 0x6b901122);
    FF(d, a, b, c, x[13], S12, 0xfd987193);
    FF(c, d, a, b, x[14], S13, 0xa679438e);
    FF(b, c, d, a, x[15], S14, 0x49b40821);

    GG(a, b, c, d, x[1], S21, 0xf61e2562);
    GG(d, a, b, c, x[6], S22, 0xc040b340);
    GG(c, d, a, b, x[11], S23, 0x265e5a51);
    GG(b, c, d, a, x[0], S24, 0xe9b6c7aa);
    GG(a, b, c, d, x[5], S21, 0xd62f105d);
    GG(d, a, b, c, x[10], S22, 0x02441453);
    GG(c, d, a, b, x[15], S23, 0xd8a1e681);
    GG(b, c, d, a, x[4], S24, 0xe7d3fbc8);
    GG(a, b, c, d, x[9], S21, 0x21e1cde6);
    GG(d, a, b, c, x[14], S22, 0xc33707d6);
    GG(c, d, a, b, x[3], S23, 0xf4d50d87);
    GG(b, c, d, a, x[8], S24, 0x455a14ed);
    GG(a, b, c, d, x[13], S21, 0xa9e3e905);
    GG(d, a, b, c, x[2], S22, 0xfcefa3f8);
    GG(c, d, a, b, x[7], S23, 0x676f02d9);
    GG(b, c, d, a, x[12], S24, 0x8d2a4c8a);

    HH(a, b, c, d, x[5], S31, 0xfffa3942);
    HH(d, a, b, c, x[8], S32, 0x8771f681);
    HH(c, d, a, b, x[11], S33, 0x6d9d6122);
    HH(b, c, d, a, x[14], S34, 0xfde5380c);
    HH(a, b, c, d, x[1], S31, 0xa4beea44);
    HH(d, a, b, c, x[4], S32, 0x4bdecfa9);
    HH(c, d, a, b, x[7], S33, 0xf6bb4b60);
    HH(b, c, d, a, x[10], S34, 0xbebfbc70);
    HH(a, b, c, d, x[13], S31, 0x289b7ec6);
    HH(d, a, b, c, x[0], S32, 0xeaa127fa);
    HH(c, d, a, b, x[3], S33, 0xd4ef3085);
    HH(b, c, d, a, x[6], S34, 0x04881d05);
    HH(a, b, c, d, x[9], S31, 0xd9d4d039);
    HH(d, a, b, c, x[12], S32, 0xe6db99e5);
    HH(c, d, a, b, x[15], S33, 0x1fa27cf8);
    HH(b, c, d, a, x[2], S34, 0xc4ac5665);

    II(a, b, c, d, x[0], S41, 0xf4292244);
    II(d, a, b, c, x[7], S42, 0x432aff97);
    II(c, d, a, b, x[14], S43, 0xab9423a7);
    II(b, c, d, a, x[5], S44, 0xfc93a039);
    II(a, b, c, d, x[12], S41, 0x655b59c3);
    II(d, a, b, c, x[3], S42, 0x8f0ccc92);
    II(c, d, a, b, x[10], S43, 0xffeff47d);
    II(b, c, d, a, x[1], S44, 0x85845dd1);
    II(a, b, c, d, x[8], S41, 0x6fa87e4f);
    II(d, a, b, c, x[15], S42, 0xfe2ce6e0);
    II(c, d, a, b, x[6], S43, 0xa3014314);
    II(b, c, d, a, x[13], S44, 0x4e0811a1);
    II(a, b, c, d, x[4], S41, 0xf7537e82);
    II(d, a, b, c, x[11], S42, 0xbd3af235);
    II(c, d, a, b, x[2], S43, 0x2ad7d2bb);
    II(b, c, d, a, x[9], S44, 0xeb86d391);

    // The block's result is added to the incoming state rather than replacing it, which chains
    // each block to all earlier ones.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;

    MemSet(reinterpret_cast<unsigned char*>(x), 0, sizeof(x));
    // Keeps the wipe of the message words: they are dead stores the optimiser would drop.
    __asm__ __volatile__("" : : "r"(x) : "memory");
}

void CMd5A::Encode(unsigned char* output, const unsigned int* input, unsigned int length)
{
    // The low byte comes first: the word 0x12345678 becomes the bytes 78 56 34 12.
    for (unsigned int i = 0, j = 0; j < length; i++, j += 4) {
        output[j] = static_cast<unsigned char>(input[i] & 0xff);
        output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
        output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
        output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
    }
}

void CMd5A::Decode(unsigned int* output, const unsigned char* input, unsigned int length)
{
    for (unsigned int i = 0, j = 0; j < length; i++, j += 4)
        output[i] = static_cast<unsigned int>(input[j]) | (static_cast<unsigned int>(input[j + 1]) << 8) |
                    (static_cast<unsigned int>(input[j + 2]) << 16) |
                    (static_cast<unsigned int>(input[j + 3]) << 24);
}

void CMd5A::MemCopy(unsigned char* output, const unsigned char* input, unsigned int length)
{
    for (unsigned int i = 0; i < length; i++)
        output[i] = input[i];
}

void CMd5A::MemSet(unsigned char* output, int value, unsigned int length)
{
    for (unsigned int i = 0; i < length; i++)
        output[i] = static_cast<unsigned char>(value);
}

char CMd5A::HexDigit(unsigned char value)
{
    // Example: value 0xAB keeps n = 11 and gives 'b'.
    const unsigned int n = value & 0x0F;
    return static_cast<char>(n < 10 ? '0' + n : 'a' + (n - 10));
}

std::string CMd5A::GetFileMd5(const std::wstring& path)
{
    // A digest text is always 32 digits, so "" never matches one. An empty file still opens and
    // gives the digest of no input.
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return std::string();
    setvbuf(file, nullptr, _IOFBF, kStreamBufferSize);

    Md5Context context;
    Init(context);
    unsigned char chunk[kReadSize];
    size_t got;
    // The loop ends at the first read of 0 bytes, whether at end of file or on a read error; bytes
    // read before either are digested.
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
        Update(context, chunk, static_cast<unsigned int>(got));

    unsigned char digest[16];
    Final(digest, context);

    std::string text;
    text.reserve(32);
    for (unsigned char byte : digest) {
        text += HexDigit(static_cast<unsigned char>(byte >> 4));
        text += HexDigit(byte);
    }
    fclose(file);
    return text;
}
