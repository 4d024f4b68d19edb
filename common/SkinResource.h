// The skin archive each program carries in its resources, handed to the kit at start-up.
#pragma once

// Finds the skin archive (resource type "ZIPRES", id 102) in the kit's resource module, copies it
// into a heap block that is never freed (the kit reads it for the rest of the process) and
// registers it with the kit under the build's skin password. False, with nothing registered, when
// the resource is missing, cannot be loaded, is empty or cannot be copied. Once registered, later
// calls register nothing again and answer true.
bool RegisterSkinArchive();
