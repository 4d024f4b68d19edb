/*
 * Builds random hexadecimal text from rand_s, which <cstdlib> declares only when _CRT_RAND_S is
 * defined before it.
 */
#define _CRT_RAND_S
#include <cstdlib>

#include "RandomDigits.h"

std::wstring RandomHexDigits(size_t count)
{
    std::wstring digits;
    while (digits.size() < count) {
        unsigned int value = 0;
        if (rand_s(&value) != 0)
            return std::wstring();
        // Each 32-bit value gives up to eight digits, lowest four bits first.
        for (int nibble = 0; nibble < 8 && digits.size() < count; ++nibble) {
            digits += L"0123456789abcdef"[value & 15];
            value >>= 4;
        }
    }
    return digits;
}
