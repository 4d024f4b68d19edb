// The updater's argument text: its version list, taken from the process's command line.
#pragma once

#include <string>

// The command line without the program's name: the name ends at the first character at or below
// U+0020 outside double quotes (each double quote switches between outside and inside); the blanks
// after it are skipped and the rest is returned whole, unsplit and unquoted, trailing blanks kept.
std::wstring ArgumentText(const wchar_t* commandLine);
