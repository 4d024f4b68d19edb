// Reading and writing ZIP archives on disk with wide paths (over minizip and zlib). Data streams
// between the archive and the files in fixed-size pieces, so memory stays flat whatever the sizes.
// Entry names are written in UTF-8 with the UTF-8 flag; a name without the flag is read in code page
// 936 (Chinese, as Chinese archivers write names), whatever the system's code page, unless its
// entry was made on a Unix-like system and the archive's names without the flag, judged together,
// read as UTF-8: all of them valid UTF-8 and holding a character of three or more bytes, as Chinese
// is in UTF-8 (Info-ZIP's zip writes names so there).
#pragma once

#include "UniqueHandle.h"

// An open archive: either a reader or a writer. Close it with the close operation of its kind.
struct ZipHandle;

// What ZipReaderGetEntry tells about an entry (or, for index -1, about the archive).
struct ZipEntryInfo {
    int index;               // the entry's index; for index -1 the number of entries
    wchar_t name[260];       // the name the entry is extracted under, relative to the base folder
    bool isFolder;           // a folder entry (its stored name ends with a separator)
    unsigned long long size; // uncompressed size in bytes
};

// Creates (or replaces) the archive at path; password NULL writes unencrypted entries. It is written
// as a new file beside path (CReplacement, in the folder where path's folder really lies) and takes
// path's place when the writer is closed: a link at path is replaced, never written through.
// NULL when the file cannot be created.
ZipHandle* ZipWriterCreate(const wchar_t* path, const char* password);
// Adds a folder entry without data under name ("\\" becomes "/", a final "/" is added). 0 on success;
// non-zero when the name is not valid UTF-16 or the entry cannot be written.
int ZipWriterAddFolder(ZipHandle* zip, const wchar_t* name);
// Adds the contents, time and attributes of the file sourcePath under name ("\\" becomes "/").
// 0 on success; non-zero when the file cannot be read or the name is not valid UTF-16.
int ZipWriterAddFile(ZipHandle* zip, const wchar_t* name, const wchar_t* sourcePath);
// Writes the central directory, closes the file and frees the handle. 0 when the archive is complete.
int ZipWriterClose(ZipHandle* zip);
// Closes the writer and frees the handle without putting the archive in place: the file at path
// stays as it was, and nothing of the new archive is left.
void ZipWriterAbandon(ZipHandle* zip);

// Opens the archive at path for reading; password is used for encrypted entries (NULL: none).
// NULL when the file cannot be opened or is not an archive; an archive without entries opens.
ZipHandle* ZipReaderOpen(const wchar_t* path, const char* password);
// Sets the existing folder that entries are extracted below; nothing is written outside where it
// really lies. 0 on success.
int ZipReaderSetBaseFolder(ZipHandle* zip, const wchar_t* folder);
// For index -1: info.index = number of entries. For an entry index: its extraction name, which is
// the stored name with "/" and "\\" as separators, less a drive prefix, leading separators, "."
// components and every ".." component with everything before it. 0 on success; non-zero for a bad
// index, and for a name that stays unsafe after that: one holding ":" or a NUL, or a component
// that Windows would trim to "." or ".." (trailing dots and spaces), or one longer than 259 characters.
int ZipReaderGetEntry(ZipHandle* zip, int index, ZipEntryInfo& info);
// Extracts entry index to the base folder followed by name (cleaned again as above), creating the
// folders it needs and replacing an existing file by a new one (CReplacement); the file gets the
// recorded time and attributes (hidden, system, archive: never read-only). 0 on success. Fails
// when the resolved path would not lie below the base folder, when a folder on its way really lies
// outside the base folder's real location (kErrorOutsideItsPlace), when the entry is encrypted and
// no password was given, when its compression method is neither stored nor deflate
// (ERROR_NOT_SUPPORTED, logged), and when the data are damaged (CRC or size mismatch); nothing of
// a failed extraction stays.
int ZipReaderExtractEntry(ZipHandle* zip, int index, const wchar_t* name);
// Closes the archive and frees the handle.
int ZipReaderClose(ZipHandle* zip);

// True for a reader handle.
bool ZipHandleIsReader(const ZipHandle* zip);

// An archive handle in the program's handle owner, closed with the close operation of its kind.
struct ZipHandleTraits {
    using Handle = ZipHandle*;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static bool Close(Handle h) { return (ZipHandleIsReader(h) ? ZipReaderClose(h) : ZipWriterClose(h)) == 0; }
};
using CZipHandle = CUniqueHandle<ZipHandleTraits>;
