// Files and folders made and looked for by the tests of the deletes. Every path goes through the
// long form, so that trees of any depth can be made.
#pragma once

#include "PathText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

inline bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(ToLongPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An empty file at path, made anew.
inline void Touch(const std::wstring& path)
{
    HANDLE file = CreateFileW(ToLongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    CloseHandle(file);
}

inline void MakeFolder(const std::wstring& path)
{
    ASSERT_TRUE(CreateDirectoryW(ToLongPathForm(path).c_str(), nullptr)) << GetLastError();
}
