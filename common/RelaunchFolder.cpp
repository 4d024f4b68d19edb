/*
 * Tests whether a name is the relaunch stem followed by exactly kRelaunchFolderDigits lower-case
 * hexadecimal digits, the stem's letter case included.
 */
#include "RelaunchFolder.h"

#include <cwchar>

const wchar_t kRelaunchFolderStem[] = L"vemo-remover-";

namespace {

// Upper-case A-F is refused.
bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

}  // namespace

bool IsRelaunchFolderName(const std::wstring& name)
{
    const size_t stem = wcslen(kRelaunchFolderStem);
    if (name.size() != stem + kRelaunchFolderDigits || name.compare(0, stem, kRelaunchFolderStem) != 0)
        return false;
    for (size_t i = stem; i < name.size(); ++i) {
        if (!IsHexDigit(name[i]))
            return false;
    }
    return true;
}
