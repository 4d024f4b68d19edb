/*
 * Derives each update path from the updater's folder by joining strings, and splits that folder
 * with SplitString to find the client folder's name and location. ArchiveNameFromUrl takes a
 * patch's file name from its address.
 */
#include "UpdatePaths.h"

#include "PathText.h"
#include "TextConvert.h"

#include <vector>

std::wstring DownloadFolder(const std::wstring& exeFolder)
{
    return exeFolder + L"\\downfile";
}

std::wstring ClientFolderName(const std::wstring& exeFolder)
{
    const std::wstring text = Utf8ToWide(WideToUtf8(exeFolder));
    const wchar_t* delimiter = nullptr;
    if (text.find(L'/') != std::wstring::npos)
        delimiter = L"/";
    else if (text.find(L'\\') != std::wstring::npos)
        delimiter = L"\\";
    if (!delimiter)
        return std::wstring();
    std::vector<std::wstring> pieces;
    SplitString(text, pieces, delimiter);
    // Example: C:\Games\Client\Updater splits into C:, Games, Client and Updater, which gives
    // "Client".
    return pieces.size() >= 2 ? pieces[pieces.size() - 2] : std::wstring();
}

bool GetClientFolder(const std::wstring& exeFolder, std::wstring& clientFolder)
{
    clientFolder.clear();
    std::vector<std::wstring> pieces;
    SplitString(exeFolder, pieces, L"\\");
    const size_t lastSeparator = exeFolder.rfind(L'\\');
    // Example: C:\Games has two pieces and is refused, while C:\Games\Client\Updater passes and is
    // cut at its last backslash to C:\Games\Client.
    if (pieces.size() < 3 || lastSeparator == std::wstring::npos)
        return false;
    clientFolder = exeFolder.substr(0, lastSeparator);
    return true;
}

std::wstring StagingFolder(const std::wstring& exeFolder)
{
    return DownloadFolder(exeFolder) + L"\\" + ClientFolderName(exeFolder);
}

const wchar_t kTemporaryRecordName[] = L"~vemo-temporary.lst";

std::wstring TemporaryRecordFile(const std::wstring& exeFolder)
{
    return DownloadFolder(exeFolder) + L"\\" + kTemporaryRecordName;
}

std::wstring FallbackArchive(const std::wstring& exeFolder)
{
    return StagingFolder(exeFolder) + L"\\patch.zip";
}

bool ArchiveNameFromUrl(const std::wstring& url, std::wstring& name)
{
    std::vector<std::wstring> pieces;
    SplitString(url, pieces, L"/\\");
    name = pieces.empty() ? std::wstring() : pieces.back();
    // Example: "a/b/patch1.zip" splits into a, b and patch1.zip, so the name is "patch1.zip".
    if (IsPlainFileName(name))
        return true;
    name.clear();
    return false;
}
