// The uninstaller's ways to the registry, the file system and the process list. Free functions
// without state: every key, value name, path and process name comes from the caller.
#pragma once

#include "ProcessHelper.h"

#include <windows.h>

#include <cstdlib>
#include <string>

// Buffer sizes of SplitPath, in wide characters, terminator included.
constexpr size_t kSplitPathDriveChars = 32;
constexpr size_t kSplitPathPartChars = 512;

// Reads the value valueName of root\subKey as text, converted by expectedType (never by the type
// stored): REG_SZ gives the data up to its first zero character; REG_DWORD and REG_BINARY give the
// first four data bytes as a signed decimal number; any other type gives empty text and true.
// When the key opens but lacks the value, the same key is read again in the 64-bit registry view;
// a key that cannot be opened is not looked for there. A value of more than 10240 bytes is not read.
// text is emptied first and stays empty when the result is false.
bool ReadRegistryValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                       const DWORD& expectedType, std::wstring& text);

// Sets valueName of root\subKey to dataSize bytes of data of the given type. A key that cannot be
// opened for reading and writing is created, with every missing key above it. True when the value
// was set.
bool WriteRegistryValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const DWORD& type,
                        const BYTE* data, DWORD dataSize);

// Deletes root\subKey with all its values and keys below it (SHDeleteKeyW). False for a missing key
// and for an empty subKey, which would name root itself; the last error then says why.
bool DeleteRegistryKeyTree(HKEY root, const std::wstring& subKey);

// Splits path into drive ("X:" or empty), folder (up to and including the last '\\' or '/'), name
// and extension (from the last '.' behind the folder), through _wsplitpath_s. Returns its error
// code: 0, or ERANGE when a part does not fit its buffer, and then all four hold empty text.
errno_t SplitPath(const wchar_t* path, wchar_t (&drive)[kSplitPathDriveChars], wchar_t (&folder)[kSplitPathPartChars],
                  wchar_t (&name)[kSplitPathPartChars], wchar_t (&extension)[kSplitPathPartChars]);

// Everything behind the last '\\' or '/' of path (or behind its drive): name plus extension. Empty
// when a part of the path does not fit SplitPath's buffers.
std::wstring GetFileNameAndExt(const std::wstring& path);

// The file's bytes up to its first zero byte, unconverted (a byte-order mark included). Empty when
// the file cannot be opened (the debugger is told "文件打开失败\n") or its buffer cannot be had
// ("文件读写异常\n"). A read that fails after the open gives the bytes read, possibly none. Only the
// low 32 bits of the file size are taken.
std::string ReadWholeFile(const std::wstring& path);

// Id of the first process in the system's process list whose executable file name equals exeName:
// exactly when exact is true, otherwise ignoring the case of the letters A to Z only. (DWORD)-1 when
// none matches or the list cannot be taken.
DWORD FindProcessByExeName(const std::wstring& exeName, bool exact);

// FindProcessByExeName among the processes whose program file really lies in place, judged as
// KillProcessesByName judges it (RealProgramOfProcess); a process that cannot be asked where its
// program lies is passed over.
DWORD FindProcessByExeNameIn(const std::wstring& exeName, bool exact, const ProgramPlace& place);

// Sets the web-browser control's emulation level for the running executable's file name, as a
// REG_DWORD user-wide and then machine-wide. Failures are not reported; a failed user-wide write
// does not keep the machine-wide one from being tried.
void SetIEBrowserEmulation(DWORD level);
