/*
 * Skips the program's name, quotes respected, and the blanks after it; a null command line gives
 * empty text.
 */
#include "CommandLine.h"

std::wstring ArgumentText(const wchar_t* commandLine)
{
    const wchar_t* at = commandLine ? commandLine : L"";
    bool inQuotes = false;
    for (; *at && (*at > L' ' || inQuotes); ++at) {
        if (*at == L'"')
            inQuotes = !inQuotes;
    }
    while (*at && *at <= L' ')
        ++at;
    return at;
}
