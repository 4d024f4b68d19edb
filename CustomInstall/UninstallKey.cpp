#include "UninstallKey.h"

#include "PathText.h"
#include "RealLocation.h"
#include "SystemHelpers.h"
#include "TextConvert.h"

#include <vector>

const wchar_t kUninstallKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vemo";
const wchar_t kUninstallStringValue[] = L"UninstallString";
const wchar_t kDisplayShortcutValue[] = L"DisplayShortcut";

namespace {

// Pieces of path between separators ("\\" and "/" alike), empty ones left out.
std::vector<std::wstring> Components(const std::wstring& path)
{
    std::vector<std::wstring> pieces;
    SplitString(path, pieces, L"\\/");
    std::vector<std::wstring> components;
    for (const std::wstring& piece : pieces) {
        if (!piece.empty())
            components.push_back(piece);
    }
    return components;
}

// An absolute folder below a drive's root ("C:" plus one name at least) or below a network share
// ("server", "share", one more), without "." or ".." components, wildcards or stream names.
bool IsFolderBelowARoot(const std::wstring& path)
{
    const std::vector<std::wstring> components = Components(path);
    for (const std::wstring& component : components) {
        if (component == L".." || component == L"." || component.find_first_of(L"*?") != std::wstring::npos)
            return false;
    }
    const bool onDrive = IsDriveRootedPath(path);
    const bool onShare = IsNetworkPath(path);
    if (onDrive ? components.size() < 2 : !onShare || components.size() < 3)
        return false;
    return path.find(L':', onDrive ? 2 : 0) == std::wstring::npos;
}

// path with every separator a backslash, runs of them as one (the two of a network path kept) and
// none at the end.
std::wstring Normalised(const std::wstring& path)
{
    std::wstring result;
    for (size_t i = 0; i < path.size(); ++i) {
        const bool separator = IsPathSeparator(path[i]);
        if (separator && i > 1 && !result.empty() && result.back() == L'\\')
            continue;
        result += separator ? L'\\' : path[i];
    }
    while (result.size() > 1 && result.back() == L'\\')
        result.pop_back();
    return result;
}

// True when the system, making candidate a full path, still names the folder the text spells:
// nothing in it climbs, is dropped (trailing dots or blanks) or turns into a device. The full path
// then passes every rule the candidate passed.
bool ResolvesToItself(const std::wstring& candidate)
{
    const std::wstring full = Normalised(GetFullPath(candidate));
    const std::wstring spelled = Normalised(candidate);
    return !full.empty() && SamePathText(full, spelled);
}

// Where the folder ends in path: at its last backslash, or at a "/" after it that is still part
// of the file's path ("C:\\Program Files\\vemo/remover.exe"). A "/" that follows a blank starts
// the arguments ("C:\\vemo\\remover.exe /S"): nothing from there on counts. npos without either.
size_t FolderEnd(const std::wstring& path)
{
    const size_t lastBackslash = path.rfind(L'\\');
    const size_t lastPieceStart = lastBackslash == std::wstring::npos ? 0 : lastBackslash + 1;
    size_t fileEnd = path.size();
    for (size_t i = lastPieceStart + 1; i < path.size(); ++i) {
        if (path[i] == L'/' && (path[i - 1] == L' ' || path[i - 1] == L'\t')) {
            fileEnd = i;
            break;
        }
    }
    const size_t lastSlash = path.find_last_of(L'/', fileEnd - 1);
    if (lastSlash != std::wstring::npos && (lastBackslash == std::wstring::npos || lastSlash > lastBackslash))
        return lastSlash;
    return lastBackslash;
}

// The install folder the uninstall entry names, by its spelling alone; empty when there is none.
std::wstring NamedInstallFolder()
{
    std::wstring value;
    std::wstring folder;
    if (ReadRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKeyPath, kUninstallStringValue, REG_SZ, value))
        InstallFolderFromUninstallString(value, folder);
    return folder;
}

// The full path of folder with its short (8.3) names spelt out, in the "\\\\?\\" form: what the
// folder's real location is when no link or junction lies on its way.
std::wstring LongSpelling(const std::wstring& folder)
{
    const std::wstring full = GetFullPath(folder);
    // Some systems spell short names out only in a path without the "\\\\?\\" form, and take a path
    // beyond MAX_PATH only in that form.
    for (const std::wstring& path : {full, ToLongPathForm(full)}) {
        DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
        if (size == 0)
            continue;
        std::wstring spelled(size, L'\0');
        size = GetLongPathNameW(path.c_str(), &spelled[0], size);
        if (size == 0 || size >= spelled.size())
            continue;
        spelled.resize(size);
        return ToLongPathForm(spelled);
    }
    return ToLongPathForm(full);
}

}  // namespace

bool InstallFolderFromUninstallString(const std::wstring& value, std::wstring& folder)
{
    folder.clear();
    std::wstring path = value;
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    const size_t folderEnd = FolderEnd(path);
    if (folderEnd == std::wstring::npos)
        return false;
    const std::wstring candidate = path.substr(0, folderEnd);
    if (candidate.empty() || candidate.size() > kInstallFolderLimit || candidate.find(L'"') != std::wstring::npos)
        return false;
    if (!IsFolderBelowARoot(candidate) || !ResolvesToItself(candidate))
        return false;
    folder = candidate;
    return true;
}

JudgedInstallFolder JudgeInstallFolder(const std::wstring& folder)
{
    JudgedInstallFolder judged;
    if (folder.empty())
        return judged;
    const std::wstring spelled = ToLongPathForm(folder);
    CScopedHandle hold(CreateFileW(spelled.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!hold || !GetFileInformationByHandle(hold.Get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return judged;
    // A link or junction anywhere on the way has been followed to where it leads: the real location
    // then differs from the path's own spelling. Separators doubled, mixed or at the end are no link:
    // both sides are compared in one spelling of them.
    const std::wstring real = GetRealLocationOf(hold.Get(), spelled);
    if (real.empty() || !SamePathText(Normalised(real), Normalised(LongSpelling(folder))))
        return judged;
    judged.path = folder;
    judged.realLocation = real;
    judged.hold = std::move(hold);
    return judged;
}

const JudgedInstallFolder& TheInstallFolder()
{
    static const JudgedInstallFolder judged = JudgeInstallFolder(NamedInstallFolder());
    return judged;
}

std::wstring ReadInstallFolder()
{
    return TheInstallFolder().path;
}
