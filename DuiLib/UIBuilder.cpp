/*
 * Builds control trees from skin XML read from the resource module or the skin archive, parsed
 * with pugixml. A root Window element first sets up the window manager, and then each element
 * becomes a control, named by the kit or else by the callback. Each control is appended to its
 * parent before its attributes are applied, and containers recurse into their elements. The
 * builder's result is the given parent or the first top control.
 */
#include "UIBuilder.h"

#include "UIDebug.h"
#include "UIAttributes.h"
#include "UIManager.h"

#include <pugixml.hpp>

#include <cstring>
#include <cwchar>
#include <string>

namespace DuiLib {

namespace {

void Report(const std::wstring& entry, const std::wstring& why)
{
    ReportToDebugger(L"skin XML '" + entry + L"': " + why);
}

bool ReadResource(const wchar_t* name, const wchar_t* type, std::string& bytes)
{
    // A null result at any stage of find, load or lock, or a zero size, means the resource cannot
    // be read.
    const HMODULE module = CWindowManagerUI::GetResourceModule();
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (!data || size == 0) {
        return false;
    }
    // The bytes are copied out of the locked resource into bytes.
    bytes.assign(static_cast<const char*>(data), size);
    return true;
}

CControlUI* CreateKnownControl(const wchar_t* name)
{
    // Names match exactly and with case; any other name returns NULL so the callback can try it.
    if (std::wcscmp(name, L"Control") == 0) {
        return new CControlUI;
    }
    if (std::wcscmp(name, L"Label") == 0) {
        return new CLabelUI;
    }
    if (std::wcscmp(name, L"Button") == 0) {
        return new CButtonUI;
    }
    if (std::wcscmp(name, L"HorizontalLayout") == 0) {
        return new CHorizontalLayoutUI;
    }
    if (std::wcscmp(name, L"VerticalLayout") == 0) {
        return new CVerticalLayoutUI;
    }
    if (std::wcscmp(name, L"Container") == 0) {
        return new CContainerUI;
    }
    return nullptr;
}

void ApplyWindowAttributes(const pugi::xml_node& window, CWindowManagerUI* manager)
{
    // Without a manager, every Window attribute is dropped, size included.
    if (!manager) {
        return;
    }
    SIZE size = {0, 0};
    for (const pugi::xml_attribute& attribute : window.attributes()) {
        const wchar_t* name = attribute.name();
        const wchar_t* value = attribute.value();
        if (std::wcscmp(name, L"size") == 0) {
            // A later "size" overrides an earlier one; without any, the size stays 0,0.
            size = ParseSize(value);
        } else if (std::wcscmp(name, L"caption") == 0) {
            manager->SetCaptionArea(ParseRect(value));
        } else if (std::wcscmp(name, L"roundcorner") == 0) {
            const SIZE round = ParseSize(value);
            manager->SetRoundCorner(round.cx, round.cy);
        } else if (std::wcscmp(name, L"shadowsize") == 0) {
            manager->SetShadowSize(ParseInt(value));
        } else if (std::wcscmp(name, L"shadowcolor") == 0) {
            manager->SetShadowColor(ParseColor(value));
        } else {
            ReportToDebugger(std::wstring(L"unknown Window attribute '") + name + L"'");
        }
    }
    // Last, whatever the attribute order: the resize sends the window its first real WM_SIZE, whose
    // handler may read the round corner or the caption area.
    manager->SetInitSize(size.cx, size.cy);
}

// Appends a control for each element below node to parent (when given) and returns the first.
CControlUI* BuildChildren(const pugi::xml_node& node, IBuilderCallbackUI* callback, IContainerUI* parent)
{
    CControlUI* first = nullptr;
    for (const pugi::xml_node& element : node.children()) {
        // Text, comments and other non-element nodes are passed over.
        if (element.type() != pugi::node_element) {
            continue;
        }
        CControlUI* control = CreateKnownControl(element.name());
        // The kit's own names win over the callback.
        if (!control && callback) {
            control = callback->CreateControl(element.name());
        }
        if (!control) {
            ReportToDebugger(std::wstring(L"unknown skin element '") + element.name() + L"'");
            // An unknown element is skipped together with everything below it.
            continue;
        }
        // Appended first, so attributes that need the tree (visibility, sizes) reach the manager.
        if (parent) {
            parent->AppendChild(control);
        }
        for (const pugi::xml_attribute& attribute : element.attributes()) {
            control->SetAttribute(attribute.name(), attribute.value());
        }
        // A container recurses with itself as parent, so its elements become its children.
        if (IContainerUI* container = dynamic_cast<IContainerUI*>(control)) {
            BuildChildren(element, callback, container);
        } else if (element.first_child().type() == pugi::node_element) {
            Report(element.name(), L"children of a control that holds none are ignored");
        }
        if (!first) {
            first = control;
        }
        if (!parent) {
            // Without a parent only one top control can be returned.
            break;
        }
    }
    return first;
}

}  // namespace

CControlUI* CSkinXmlBuilder::BuildControlTree(const wchar_t* entry, const wchar_t* resourceType,
                                              IBuilderCallbackUI* callback, CWindowManagerUI* manager,
                                              CControlUI* parent)
{
    // A NULL entry is read as the empty name.
    const std::wstring name = entry ? entry : L"";
    std::string bytes;
    const bool read = resourceType ? ReadResource(name.c_str(), resourceType, bytes)
                                   : CWindowManagerUI::ReadSkinEntry(name, bytes);
    if (!read) {
        Report(name, L"cannot be read");
        return nullptr;
    }
    pugi::xml_document document;
    // The names come back as wide text, so pugixml converts the raw bytes while it parses them.
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        const char* why = parsed.description();
        Report(name, L"not well-formed XML: " + std::wstring(why, why + std::strlen(why)));
        return nullptr;
    }
    pugi::xml_node top = document.document_element();
    // When the root is not Window, the document is walked instead, so the root element itself
    // becomes the top control.
    if (std::wcscmp(top.name(), L"Window") == 0) {
        ApplyWindowAttributes(top, manager);
    } else {
        top = document;
    }
    IContainerUI* container = parent ? dynamic_cast<IContainerUI*>(parent) : nullptr;
    // This check runs after the Window attributes have already reached the manager.
    if (parent && !container) {
        Report(name, L"the given parent holds no children");
        return nullptr;
    }
    CControlUI* first = BuildChildren(top, callback, container);
    if (!first) {
        Report(name, L"holds no control");
        return nullptr;
    }
    // With a parent, the parent stands for the whole appended set.
    return parent ? parent : first;
}

}  // namespace DuiLib
