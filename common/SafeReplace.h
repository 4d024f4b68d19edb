// Writing files that matter without ever leaving them half-written and without ever writing where
// a link leads: the new contents go to a file made new beside the old one, under a short temporary
// name, which takes the old one's place only once it is whole. A link at the file's own name is
// replaced, never followed, and nothing is written into a folder that really lies outside the place
// the caller names.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Why a write was refused because its folder really lies outside the place it was to go (a link or
// junction on the way leads out of it).
constexpr DWORD kErrorOutsideItsPlace = ERROR_CANT_ACCESS_FILE;

// True when name has the form of the temporary files a replacement makes: "~vemo", 12 lower-case
// hexadecimal digits, ".tmp".
bool IsTemporaryName(const std::wstring& name);

// A folder that new files are made in and put in place in: judged once, when it is opened, to
// really lie within the place it must, and held (its deletion not shared) so that it cannot be
// renamed, removed or replaced by a link while it is held. Files are made and moved through its
// handle, never through the spelling of a path. A writer of many files into one folder holds it
// across their replacements.
class CHeldFolder {
public:
    CHeldFolder() = default;
    CHeldFolder(const CHeldFolder&) = delete;
    CHeldFolder& operator=(const CHeldFolder&) = delete;

    // Holds folder (empty: the current folder; a drive alone: its root) when it is an existing
    // folder that really lies within realRoot (a GetRealLocation result; the folder itself
    // counts). False with the reason in the last error: ERROR_PATH_NOT_FOUND when there is no such
    // folder, kErrorOutsideItsPlace when it really lies elsewhere, or why it cannot be opened.
    bool Open(const std::wstring& folder, const std::wstring& realRoot);
    void Close();
    // True when it holds folder, spelt so, judged against realRoot.
    bool Holds(const std::wstring& folder, const std::wstring& realRoot) const;
    HANDLE Handle() const { return m_handle.Get(); }
    // Where the folder really is (GetRealLocation form).
    const std::wstring& RealLocation() const { return m_real; }

private:
    CScopedHandle m_handle;
    std::wstring m_folder;
    std::wstring m_realRoot;
    std::wstring m_real;
};

// One replacement of a file. Begin makes the new file, the caller writes it through File(), Place
// puts it in place of the target. A replacement that is not placed removes its file when it goes.
class CReplacement {
public:
    CReplacement() = default;
    ~CReplacement();
    CReplacement(const CReplacement&) = delete;
    CReplacement& operator=(const CReplacement&) = delete;

    // Starts replacing target, or creating it when missing. Its folder must exist and really lie
    // within realRoot (a GetRealLocation result; the folder itself counts), else
    // kErrorOutsideItsPlace; it is held until Place (CHeldFolder). held, when given, is the
    // caller's folder for a series of replacements: used when it holds target's folder, otherwise
    // opened for it; it must stay as it is until Place. A target that cannot be replaced fails
    // before anything is written: a folder or a read-only file (ERROR_ACCESS_DENIED), a file in use
    // (the reason its opening for writing and deleting gives, ERROR_SHARING_VIOLATION for a file
    // held open). A link at the target's name is no obstacle: it is replaced. Then a new file
    // (never one that exists) is made in the held folder under a temporary name, with attributes
    // less read-only: the files written here are never read-only. Its deletion is not shared:
    // nobody else can take its name until it is placed. Where a CTemporaryRecord is open, the file
    // is named in it first. False with the reason in the last error. Paths of any length are taken.
    bool Begin(const std::wstring& target, const std::wstring& realRoot, DWORD attributes = FILE_ATTRIBUTE_NORMAL,
               CHeldFolder* held = nullptr);
    // The new file, open for writing (and for reading back) until the object goes.
    HANDLE File() const { return m_file.Get(); }
    // Moves the new file itself (its handle) in place of the target in the held folder, replacing
    // what is there; false with the reason in the last error, the target then as it was. The file
    // stays open.
    bool Place();

private:
    CScopedHandle m_file;
    CHeldFolder m_ownFolder;           // the target's folder, when the caller holds none
    CHeldFolder* m_folder = nullptr;   // the folder the new file is made and placed in
    std::wstring m_name;               // the target's name in it
    std::wstring m_temporary;          // where the new file really is
    std::wstring m_place;              // the target in its folder's real location
    bool m_placed = false;
};

// Replaces target by a file that fill writes through the open handle it is given (CReplacement:
// Begin with realRoot and attributes, then fill, then Place). fill returns false with the reason in
// the last error when it cannot write the file whole. Any failure leaves target as it was, removes
// the new file and returns false with the failure's code in the last error (a fill that fails
// without saying why gives ERROR_WRITE_FAULT).
bool ReplaceFileSafely(const std::wstring& target, const std::wstring& realRoot,
                       const std::function<bool(HANDLE file)>& fill, DWORD attributes = FILE_ATTRIBUTE_NORMAL,
                       CHeldFolder* held = nullptr);

// Copies source over target by ReplaceFileSafely: contents, times and attributes (less
// read-only). True when target holds the copy; otherwise false, target as it was, and the reason in
// the last error.
bool CopyFileSafely(const std::wstring& source, const std::wstring& target, const std::wstring& realRoot,
                    CHeldFolder* held = nullptr);

// While one is open, every new file a replacement makes is named in its record file before it is
// made, so that a run that was cut short (the process killed) leaves a record of the file it left;
// the next run removes it. One at a time: the record names the file being written now (and any that
// could not be removed).
class CTemporaryRecord {
public:
    CTemporaryRecord() = default;
    ~CTemporaryRecord();
    CTemporaryRecord(const CTemporaryRecord&) = delete;
    CTemporaryRecord& operator=(const CTemporaryRecord&) = delete;

    // Removes the files an earlier run's record at path names, where each bears a temporary name
    // and really lies strictly below realRoot, then makes the record anew at path (replacing
    // whatever is there, a link included, by a file of its own; its folder must really lie within
    // realRoot) and holds it open. A named file that cannot be removed now (held open by another
    // program) is named in the new record too, for a later run. From then on replacements are
    // recorded in it until Close. False (and nothing recorded) when the record cannot be made.
    bool Open(const std::wstring& path, const std::wstring& realRoot);
    // Stops recording and closes the record file; it stays on disk.
    void Close();
    // True while the record names files that could not be removed: a later run must read it.
    bool NamesFilesLeft() const { return !m_left.empty(); }

    // For the replacements: names temporary (a real location) in the record, with the files
    // earlier replacements could not remove.
    void Note(const std::wstring& temporary);
    // For the replacements: temporary could not be removed; it is named in every later note.
    void NoteLeft(const std::wstring& temporary);

private:
    // Writes the record anew: the files that could not be removed, then temporary (when not empty),
    // each on a line of its own; empty lines may follow.
    void Write(const std::wstring& temporary);

    std::unique_ptr<CReplacement> m_record;  // the record file, placed and held open
    std::vector<std::wstring> m_left;  // files that could not be removed, named with every note
    size_t m_length = 0;               // characters in the record file
};

// Writes all size bytes of data to file: ERROR_SUCCESS, or the reason it could not. A write that
// is reported done but took fewer bytes is a full disk (ERROR_DISK_FULL): some systems report a
// write cut short by a full disk as a success.
DWORD WriteWhole(HANDLE file, const void* data, DWORD size);
