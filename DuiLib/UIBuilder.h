// CSkinXmlBuilder: a control tree from a skin XML entry (element names and attributes: README.md).
#pragma once

#include "UIControl.h"

namespace DuiLib {

class CWindowManagerUI;

// Creates controls for element names the kit does not know.
class IBuilderCallbackUI {
public:
    // A new control for the element name, NULL when the name is unknown here too.
    virtual CControlUI* CreateControl(const wchar_t* elementName) = 0;

protected:
    ~IBuilderCallbackUI() = default;
};

class CSkinXmlBuilder {
public:
    // Builds the tree of entry: from the skin archive when resourceType is NULL, else from the
    // resource (name entry, that type) of the resource module. The attributes of a root "Window"
    // element go to manager at once (size, caption, roundcorner, shadowsize, shadowcolor). With a
    // parent container the top controls are appended to it and parent is returned. NULL, with a
    // line for the debugger, when the entry cannot be read or parsed or holds no control.
    CControlUI* BuildControlTree(const wchar_t* entry, const wchar_t* resourceType, IBuilderCallbackUI* callback,
                                 CWindowManagerUI* manager, CControlUI* parent);
};

}  // namespace DuiLib
