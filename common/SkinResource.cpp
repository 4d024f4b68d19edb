/*
 * Loads the skin archive resource, copies it into a heap block kept for the whole process and
 * registers that copy with the kit; the file-scope pointer records that registration succeeded.
 */
#include "SkinResource.h"

#include "BuildSettings.h"
#include "DuiLib.h"

#include <cstring>
#include <new>

namespace {

const void* g_skinArchive = nullptr;

}  // namespace

bool RegisterSkinArchive()
{
    if (g_skinArchive)
        return true;
    const HINSTANCE module = DuiLib::CWindowManagerUI::GetResourceModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(102), L"ZIPRES");
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0)
        return false;
    // Kept for the rest of the process: the kit reads skin entries from it whenever it needs them.
    unsigned char* copy = new (std::nothrow) unsigned char[size];
    if (!copy)
        return false;
    std::memcpy(copy, bytes, size);
    // On refusal the copy is freed and g_skinArchive stays null, so a later call tries again from
    // the resource.
    if (!DuiLib::CWindowManagerUI::SetSkinArchiveFromMemory(copy, size, VEMO_SKIN_PASSWORD)) {
        delete[] copy;
        return false;
    }
    g_skinArchive = copy;
    return true;
}
