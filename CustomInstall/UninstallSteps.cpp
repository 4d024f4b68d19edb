/*
 * Turns the data file's JSON list into install-folder names and deletes them in two rounds around
 * the uninstall key. Names are read, then split by DeletionOrder, and checked for spelling one by
 * one before DeleteConfined removes each under the folder's judged real location. The running
 * update.exe processes are ended first, and the shortcut is deleted between the rounds.
 * DeleteListedFiles hands the remover's own files to DeleteUninstallKeyAndOwnFiles through
 * ownFiles, so the two calls share that list and must run in that order.
 */
#include "UninstallSteps.h"

#include "ConfinedDelete.h"
#include "PathText.h"
#include "ProcessHelper.h"
#include "SystemHelpers.h"
#include "TextConvert.h"
#include "UninstallKey.h"
#include "WriteLogFile.h"

#include <windows.h>

#include <json/json.h>

#include <utility>

namespace {

// The text a list element's "name" reads as; empty for anything that ends the list.
std::string NameOf(const Json::Value& element)
{
    // An element that is not an object gives the empty text, which the list reader takes as the
    // end of the list.
    if (!element.isObject())
        return std::string();
    const Json::Value& name = element["name"];
    // asString gives the text form of a number or boolean. Null (also what a missing "name" reads
    // as), an array or an object falls through to the empty text.
    if (name.isString() || name.isNumeric() || name.isBool())
        return name.asString();
    return std::string();
}

// True when name, below installFolder, is one of ownFiles (full paths) as the system reads the path.
bool IsOneOf(const std::wstring& installFolder, const std::wstring& name, const std::vector<std::wstring>& ownFiles)
{
    // Both sides are full paths from GetFullPath, so spellings such as "./remover.exe" or
    // "REMOVER.exe" can meet the stored own paths in SamePathText.
    const std::wstring full = GetFullPath(installFolder + L"\\" + name);
    for (const std::wstring& own : ownFiles) {
        // A name whose full path cannot be formed never matches, so it stays with the step 1
        // deletions.
        if (!full.empty() && SamePathText(full, own))
            return true;
    }
    return false;
}

}  // namespace

bool ReadUninstallList(const std::string& json, std::vector<std::wstring>& names)
{
    // The list is emptied first, so the early false return below leaves no names behind.
    names.clear();
    try {
        Json::Value root;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::Reader reader;
#pragma GCC diagnostic pop
        // The third argument asks jsoncpp to collect comments. A root that is an object or a
        // scalar is refused like unparsable text.
        if (!reader.parse(json, root, true) || !root.isArray())
            return false;
        const Json::Value& list = root;
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const std::string name = NameOf(list[i]);
            // Reading stops at the first empty name: [{"name":"a"},{},{"name":"b"}] gives only
            // "a".
            if (name.empty())
                break;
            names.push_back(Utf8ToWide(name));
        }
        return true;
    } catch (...) {
        names.clear();
        return false;
    }
}

bool FitsPathLimit(const std::wstring& installFolder, const std::wstring& name)
{
    // The 1 is the separator. With a 200-character folder, a 58-character name makes 259 and fits;
    // a 59-character name makes 260 and is refused.
    return installFolder.size() + 1 + name.size() < MAX_PATH;
}

bool IsDeletableListedName(const std::wstring& installFolder, const std::wstring& name)
{
    // A ':' rules out drive-qualified names such as "C:x", and wildcards are refused outright.
    if (installFolder.empty() || name.empty() || !FitsPathLimit(installFolder, name) ||
        name.find_first_of(L":*?") != std::wstring::npos)
        return false;
    // A leading separator would make the name rooted, or a network spelling with two of them.
    if (name[0] == L'\\' || name[0] == L'/')
        return false;
    std::vector<std::wstring> components;
    SplitString(name, components, L"\\/");
    for (const std::wstring& component : components) {
        // Only a whole ".." component counts, split on either separator; "a..b" or "..." passes
        // this test.
        if (component == L"..")
            return false;
    }
    // The spelling checks come first; the joined path must still fall below the folder as
    // IsPathBelowFolder judges it.
    return IsPathBelowFolder(installFolder + L"\\" + name, installFolder);
}

ListedDeletions DeletionOrder(const std::wstring& installFolder, const std::vector<std::wstring>& names)
{
    // Computed once per call and compared with every listed name.
    const std::vector<std::wstring> ownFiles = {GetFullPath(installFolder + L"\\remover.exe"),
                                                GetFullPath(installFolder + L"\\remover.dat")};
    ListedDeletions order;
    for (const std::wstring& name : names)
        (IsOneOf(installFolder, name, ownFiles) ? order.afterKey : order.beforeKey).push_back(name);
    return order;
}

int DeleteListedEntries(const JudgedInstallFolder& installFolder, const std::vector<std::wstring>& names,
                        const std::atomic<bool>& stop)
{
    const std::wstring& folder = installFolder.path;
    // The reports spell what stayed as the install folder followed by the listed name and below.
    const auto listed = [&](const std::wstring& spelt) { return spelt.substr(folder.size() + 1); };
    int deleted = 0;
    for (const std::wstring& name : names) {
        // Checked only before each entry, so an entry already being deleted finishes first.
        if (stop)
            break;
        // The length check comes first so an overlong name gets its own log line;
        // IsDeletableListedName would also refuse it.
        if (!FitsPathLimit(folder, name)) {
            g_logFile.WriteLog(L"卸载清单中的[%s]路径过长，已跳过", name.c_str());
            continue;
        }
        if (!IsDeletableListedName(folder, name)) {
            g_logFile.WriteLog(L"卸载清单中的[%s]不在安装目录之内，已跳过", name.c_str());
            continue;
        }
        // Without a judged real location, nothing is deleted and nothing is logged or counted.
        if (installFolder.realLocation.empty())
            continue;
        // Confinement goes by realLocation, not by the spelled path, so a link that leads out of
        // the folder is not followed.
        const ConfinedDeleteResult outcome = DeleteConfined(folder + L"\\" + name, installFolder.realLocation);
        // An entry that is already gone counts as deleted.
        if (outcome.result == EConfinedDelete::Deleted || outcome.result == EConfinedDelete::Missing) {
            ++deleted;
            continue;
        }
        // A partial outcome may log both lines, the part that lay outside and the part that
        // failed; neither is counted.
        if (!outcome.outside.empty())
            g_logFile.WriteLog(L"卸载清单中的[%s]不在安装目录之内，已跳过", listed(outcome.outside).c_str());
        if (!outcome.failed.empty())
            g_logFile.WriteLog(L"卸载清单中的[%s]未能删除，[%s]删除失败[%ld]", name.c_str(),
                               listed(outcome.failed).c_str(), static_cast<long>(outcome.error));
    }
    return deleted;
}

bool EndUpdatesOfInstall(const JudgedInstallFolder& installFolder, DWORD waitMs)
{
    // Without an install folder, there is no folder to match processes against.
    if (installFolder.path.empty())
        return true;
    std::vector<ProcessLeftRunning> left;
    // Only update.exe instances the filter places in the real location or below it are ended;
    // those still running come back in left.
    CProcessHelper().KillProcessesByName(L"update.exe", true, InRealFolderOrBelow(installFolder.realLocation), waitMs,
                                         &left);
    for (const ProcessLeftRunning& process : left) {
        g_logFile.WriteLog(L"更新程序[%s]（进程%lu）无法结束[%ld]，未删除任何文件",
                           process.program.empty() ? L"update.exe" : process.program.c_str(),
                           static_cast<unsigned long>(process.id), static_cast<long>(process.error));
    }
    return left.empty();
}

EListedFiles DeleteListedFiles(const JudgedInstallFolder& installFolder, const std::wstring& dataFile,
                               const std::atomic<bool>& stop, std::vector<std::wstring>& ownFiles)
{
    // Cleared first, so each early return leaves no own files for the last step to delete.
    ownFiles.clear();
    if (installFolder.path.empty()) {
        g_logFile.WriteLog(L"卸载信息中没有可用的安装目录，未删除任何文件");
        return EListedFiles::NoInstallFolder;
    }
    std::vector<std::wstring> names;
    // A file that cannot be read or parsed ends the step here, before any deletion.
    if (!ReadUninstallList(ReadWholeFile(dataFile), names)) {
        g_logFile.WriteLog(L"卸载清单[%s]无法读取，未删除任何文件", dataFile.c_str());
        return EListedFiles::NoList;
    }
    ListedDeletions order = DeletionOrder(installFolder.path, names);
    // The count is not used: step 1 reports Done however many entries went.
    DeleteListedEntries(installFolder, order.beforeKey, stop);
    // Moved out so the own files are deleted only after the key is gone.
    ownFiles = std::move(order.afterKey);
    return EListedFiles::Done;
}

bool DeleteShortcut(const std::wstring& path)
{
    if (path.empty())
        return false;
    // A relative path skips the query and takes the refusal branch with INVALID_FILE_ATTRIBUTES.
    const bool absolute = IsDriveRootedPath(path) || IsNetworkPath(path);
    const DWORD attributes = absolute ? GetFileAttributesW(path.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        g_logFile.WriteLog(L"快捷方式[%s]不是已有文件的完整路径，未删除", path.c_str());
        return false;
    }
    // A file alone: whatever may have taken its place meanwhile, a folder is never deleted here.
    if (!DeleteFileW(path.c_str())) {
        // Taken before WriteLog, which could overwrite the last error.
        const DWORD error = GetLastError();
        g_logFile.WriteLog(L"快捷方式[%s]删除失败[%ld]", path.c_str(), static_cast<long>(error));
        return false;
    }
    return true;
}

bool DeleteShortcutFile()
{
    std::wstring shortcut;
    // A missing or unreadable value deletes nothing, and DeleteShortcut's result is ignored: this
    // step never fails.
    if (ReadRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKeyPath, kDisplayShortcutValue, REG_SZ, shortcut))
        DeleteShortcut(shortcut);
    return true;
}

bool DeleteUninstallKey()
{
    if (DeleteRegistryKeyTree(HKEY_LOCAL_MACHINE, kUninstallKeyPath))
        return true;
    // Read before logging, so the logged code is the one left by the key deletion.
    const DWORD error = GetLastError();
    g_logFile.WriteLog(L"卸载信息[HKEY_LOCAL_MACHINE\\%s]删除失败[%ld]", kUninstallKeyPath, static_cast<long>(error));
    return false;
}

bool DeleteUninstallKeyAndOwnFiles(const JudgedInstallFolder& installFolder, const std::vector<std::wstring>& ownFiles,
                                   const std::atomic<bool>& stop)
{
    // If the key stays, the own files stay too, so the uninstaller it names can still run.
    if (!DeleteUninstallKey())
        return false;
    DeleteListedEntries(installFolder, ownFiles, stop);
    return true;
}
