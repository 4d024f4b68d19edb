// Packs a folder tree into a ZIP archive and unpacks an archive into a folder.
#pragma once

#include <windows.h>

#include <string>

struct ZipHandle;

class CZipFolder {
public:
    CZipFolder();
    ~CZipFolder();

    // Extracts every entry of the archive zipPath below folder (created when missing), in archive
    // order; password is for encrypted entries (NULL: none). True when every entry was extracted.
    // False for NULL arguments, an archive that is not an existing file or cannot be read, and at
    // the first entry that cannot be looked up or extracted (unsafe name, damaged data, a file in
    // the way); the entries extracted before it stay.
    bool UnzipTo(const wchar_t* zipPath, const wchar_t* folder, const char* password);

    // Packs the tree of folder into a new archive zipPath (replacing one), names relative to folder;
    // the archive itself is left out when it lies inside the tree. TRUE only when every file and
    // folder was added and the archive was completed; FALSE for NULL arguments, a missing folder,
    // an archive path without "\\" or file name, and any file or folder that could not be added
    // (an incomplete archive is then deleted).
    BOOL ZipFolder(const wchar_t* folder, const wchar_t* zipPath, const char* password);

    // Adds the entries below folder to the writer zip, each folder's entry before its contents.
    // False when a file or folder could not be listed or added.
    bool AddFolderTree(ZipHandle* zip, const std::wstring& folder);

    // Creates every missing folder of path ("\\" and "/" both separate). True when none was missing
    // or all were created; false at the first that cannot be, or for a path of 260 characters or more.
    bool CreateFolderPath(const wchar_t* path);

    // fullPath without the packed root at its front (compared ignoring case); no separator removed.
    void MakeRelativeName(const std::wstring& fullPath, std::wstring& name);

private:
    std::wstring m_strRoot;
    std::wstring m_strZipPath;
};

// Appends "\\" to a non-empty text that does not already end in "\\".
void AppendBackslash(std::wstring& text);
// True when path names an existing file (not a folder).
bool IsExistingFile(const std::wstring& path);
// True when path names an existing folder.
bool IsExistingFolder(const std::wstring& path);
// Copies src into dst (260 characters); 0 on success, non-zero (dst empty) when src does not fit.
int CopyPathString(wchar_t* dst, const wchar_t* src);
