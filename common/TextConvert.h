// Conversions between the programs' UTF-16 text and narrow text, and splitting at delimiter sets.
#pragma once

#include <string>
#include <vector>

// Text in the system's ANSI code page; empty when the text cannot be converted.
// Like every conversion here, it covers the text up to its first NUL character.
std::string WideToAnsi(const std::wstring& text);

// UTF-8 to UTF-16; empty when the text cannot be converted.
std::wstring Utf8ToWide(const std::string& utf8);

// UTF-16 to UTF-8; empty when the text cannot be converted.
std::string WideToUtf8(const std::wstring& text);

// A text formatted with msvcrt's wide printf ("%d" an int, "%s" wide text, as Windows reads them),
// cut to 1023 characters.
std::wstring FormatText(const wchar_t* format, ...);

// Appends to pieces the parts of text between delimiter characters (any character of delimiters).
// A run of delimiters separates once and trailing delimiters add nothing, but delimiters at the very
// start give one empty first piece and an empty text gives one empty piece. Never removes from pieces.
void SplitString(const std::wstring& text, std::vector<std::wstring>& pieces, const std::wstring& delimiters);
