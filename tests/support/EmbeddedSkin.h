// For test programs: registers the skin archive embedded in the running program (resource type
// "ZIPRES", id 102, see vemo_embed_skin) with the kit, once. False when it is missing.
#pragma once

#include "DuiLib.h"

#include "BuildSettings.h"

inline bool RegisterEmbeddedSkin()
{
    static const bool registered = [] {
        const HINSTANCE module = DuiLib::CWindowManagerUI::GetResourceModule();
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(102), L"ZIPRES");
        HGLOBAL data = found ? LoadResource(module, found) : nullptr;
        return data && DuiLib::CWindowManagerUI::SetSkinArchiveFromMemory(LockResource(data),
                                                                          SizeofResource(module, found),
                                                                          VEMO_SKIN_PASSWORD);
    }();
    return registered;
}
