#include "UninstallKey.h"

#include "SystemHelpers.h"
#include "TextConvert.h"

#include <vector>

const wchar_t kUninstallKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vemo";
const wchar_t kUninstallStringValue[] = L"UninstallString";
const wchar_t kDisplayShortcutValue[] = L"DisplayShortcut";

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Pieces of path between backslashes, empty ones left out.
std::vector<std::wstring> Components(const std::wstring& path)
{
    std::vector<std::wstring> pieces;
    SplitString(path, pieces, L"\\");
    std::vector<std::wstring> components;
    for (const std::wstring& piece : pieces) {
        if (!piece.empty())
            components.push_back(piece);
    }
    return components;
}

}  // namespace

bool InstallFolderFromUninstallString(const std::wstring& value, std::wstring& folder)
{
    folder.clear();
    std::wstring path = value;
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    const size_t lastSeparator = path.rfind(L'\\');
    if (lastSeparator == std::wstring::npos)
        return false;
    const std::wstring candidate = path.substr(0, lastSeparator);
    if (candidate.empty() || candidate.size() > kInstallFolderLimit || candidate.find(L'"') != std::wstring::npos)
        return false;
    const std::vector<std::wstring> components = Components(candidate);
    for (const std::wstring& component : components) {
        if (component == L".." || component == L".")
            return false;
    }
    const bool onDrive = candidate.size() >= 3 && IsDriveLetter(candidate[0]) && candidate[1] == L':' &&
                         candidate[2] == L'\\';
    const bool onShare = candidate.compare(0, 2, L"\\\\") == 0;
    // Below a drive's root ("C:" plus one name at least), or below a share ("server", "share", one more).
    if (onDrive ? components.size() < 2 : !onShare || components.size() < 3)
        return false;
    if (onDrive && candidate.find(L':', 2) != std::wstring::npos)
        return false;
    folder = candidate;
    return true;
}

std::wstring ReadInstallFolder()
{
    std::wstring value;
    std::wstring folder;
    if (ReadRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKeyPath, kUninstallStringValue, REG_SZ, value))
        InstallFolderFromUninstallString(value, folder);
    return folder;
}
