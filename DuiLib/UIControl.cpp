/*
 * Base control, container and layouts of the kit. Setters store a value and then ask the manager
 * to repaint the control's rectangle or to lay out again, and before Attach gives a control a
 * manager they only store. Containers own and delete their children. SetPos is where layout
 * happens: the base only stores the rectangle, while the containers lay out their children within
 * their content rectangle. Each SetAttribute handles its own names and passes the rest to its
 * base, so a Button accepts Label and Control attributes too.
 */
#include "UIControl.h"

#include "UIDebug.h"
#include "UIAttributes.h"
#include "UIManager.h"

#include <cwchar>

namespace DuiLib {

namespace {

void ReportUnknownAttribute(const wchar_t* control, const wchar_t* name)
{
    // A NULL attribute name is shown as empty.
    ReportToDebugger(std::wstring(L"unknown attribute '") + (name ? name : L"") + L"' on " + control);
}

bool Is(const wchar_t* name, const wchar_t* expected)
{
    return name && std::wcscmp(name, expected) == 0;
}

}  // namespace

// ---- CControlUI ----

CControlUI::CControlUI() = default;
CControlUI::~CControlUI() = default;

const wchar_t* CControlUI::GetControlClass() const { return L"Control"; }

void CControlUI::SetText(const CWideString& text)
{
    // An unchanged text causes no repaint.
    if (m_text == text) {
        return;
    }
    m_text = text;
    Invalidate();
}

void CControlUI::SetFixedWidth(int cx)
{
    // A negative width clamps to 0, and 0 means no fixed width: the layouts then give the control
    // a share of the space.
    m_fixed.cx = cx < 0 ? 0 : cx;
    NeedLayout();
}

void CControlUI::SetFixedHeight(int cy)
{
    m_fixed.cy = cy < 0 ? 0 : cy;
    NeedLayout();
}

void CControlUI::SetPadding(const RECT& padding)
{
    m_padding = padding;
    NeedLayout();
}

void CControlUI::SetVisible(bool visible)
{
    if (m_visible == visible) {
        return;
    }
    m_visible = visible;
    // A control being hidden is passed to the manager's ForgetMouseState before the relayout.
    if (!visible && m_manager) {
        m_manager->ForgetMouseState(this);
    }
    NeedLayout();
}

bool CControlUI::IsVisibleInTree() const
{
    // Any hidden ancestor hides the control, whatever its own flag.
    for (const CControlUI* c = this; c; c = c->m_parent) {
        if (!c->m_visible) {
            return false;
        }
    }
    return true;
}

void CControlUI::SetPos(const RECT& pos)
{
    // Only stored here; containers override this to place their children.
    m_pos = pos;
}

CControlUI* CControlUI::FindControlAt(POINT pt)
{
    // PtInRect leaves out the right and bottom edges, so a point on them misses.
    if (!m_visible || !PtInRect(&m_pos, pt)) {
        return nullptr;
    }
    return this;
}

CControlUI* CControlUI::FindControlByName(const wchar_t* name)
{
    return m_name.Equals(name) ? this : nullptr;
}

void CControlUI::SetBkColor(DWORD argb)
{
    // Only a changed colour repaints.
    if (m_bkColor != argb) {
        m_bkColor = argb;
        Invalidate();
    }
}

void CControlUI::SetBkImage(const CWideString& description)
{
    if (m_bkImage != description) {
        m_bkImage = description;
        Invalidate();
    }
}

void CControlUI::SetBorderRound(SIZE round)
{
    // Repaints even when the value is the same.
    m_borderRound = round;
    Invalidate();
}

void CControlUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    if (Is(name, L"name")) {
        SetName(value);
    } else if (Is(name, L"text")) {
        SetText(value);
    } else if (Is(name, L"width")) {
        SetFixedWidth(ParseInt(value));
    } else if (Is(name, L"height")) {
        SetFixedHeight(ParseInt(value));
    } else if (Is(name, L"padding")) {
        SetPadding(ParseRect(value));
    } else if (Is(name, L"visible")) {
        SetVisible(ParseBool(value));
    } else if (Is(name, L"bkcolor")) {
        SetBkColor(ParseColor(value));
    } else if (Is(name, L"bkimage")) {
        SetBkImage(value);
    } else if (Is(name, L"borderround")) {
        SetBorderRound(ParseSize(value));
    } else if (Is(name, L"tag")) {
        // ParseInt's sign carries into the tag: "-1" sets every bit.
        SetTag(static_cast<UINT_PTR>(ParseInt(value)));
    } else {
        // GetControlClass is virtual, so the report names the most derived class.
        ReportUnknownAttribute(GetControlClass(), name);
    }
}

void CControlUI::Attach(CWindowManagerUI* manager, CControlUI* parent)
{
    m_manager = manager;
    m_parent = parent;
}

void CControlUI::SetHot(bool hot)
{
    if (m_hot != hot) {
        m_hot = hot;
        Invalidate();
    }
}

void CControlUI::SetPushed(bool pushed)
{
    if (m_pushed != pushed) {
        m_pushed = pushed;
        Invalidate();
    }
}

void CControlUI::Invalidate()
{
    if (m_manager) {
        // The repaint covers the rectangle currently stored; with no manager yet, nothing happens.
        m_manager->Invalidate(m_pos);
    }
}

void CControlUI::NeedLayout()
{
    if (m_manager) {
        m_manager->NeedLayout();
    }
}

// ---- CContainerUI ----

CContainerUI::~CContainerUI()
{
    for (CControlUI* child : m_children) {
        // Children are owned by the container and deleted with it.
        delete child;
    }
}

const wchar_t* CContainerUI::GetControlClass() const { return L"Container"; }

bool CContainerUI::AppendChild(CControlUI* child)
{
    if (!child) {
        return false;
    }
    m_children.push_back(child);
    // The child takes this container's manager, which is NULL until the container is attached
    // itself; Attach below passes it on later.
    child->Attach(GetManager(), this);
    NeedLayout();
    return true;
}

CControlUI* CContainerUI::GetChildAt(int index) const
{
    // An out-of-range index gives NULL, not an error.
    if (index < 0 || index >= GetChildCount()) {
        return nullptr;
    }
    return m_children[static_cast<size_t>(index)];
}

void CContainerUI::SetInset(const RECT& inset)
{
    m_inset = inset;
    NeedLayout();
}

void CContainerUI::SetChildPadding(int gap)
{
    m_childPadding = gap;
    NeedLayout();
}

RECT CContainerUI::GetContentRect() const
{
    const RECT& pos = GetPos();
    RECT rc = {pos.left + m_inset.left, pos.top + m_inset.top, pos.right - m_inset.right,
               pos.bottom - m_inset.bottom};
    // An inset larger than the control collapses the content to nothing: with left 0, right 10 and
    // insets of 8, left 8 and right 2 become 8 and 8.
    if (rc.right < rc.left) {
        rc.right = rc.left;
    }
    if (rc.bottom < rc.top) {
        rc.bottom = rc.top;
    }
    return rc;
}

void CContainerUI::SetPos(const RECT& pos)
{
    // A plain container stacks every child over its whole content rectangle.
    CControlUI::SetPos(pos);
    const RECT rc = GetContentRect();
    for (CControlUI* child : m_children) {
        const RECT pad = child->GetPadding();
        RECT childRect = {rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
        // A fixed size is measured from the padded left or top edge and may pass beyond the
        // content rectangle.
        if (child->GetFixedWidth() > 0) {
            childRect.right = childRect.left + child->GetFixedWidth();
        }
        if (child->GetFixedHeight() > 0) {
            childRect.bottom = childRect.top + child->GetFixedHeight();
        }
        child->SetPos(childRect);
    }
}

CControlUI* CContainerUI::FindControlAt(POINT pt)
{
    // A point outside the container skips all its children.
    if (!CControlUI::FindControlAt(pt)) {
        return nullptr;
    }
    // The last appended child is tried first.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if (CControlUI* hit = (*it)->FindControlAt(pt)) {
            return hit;
        }
    }
    // A point inside that hits no child gives the container itself.
    return this;
}

CControlUI* CContainerUI::FindControlByName(const wchar_t* name)
{
    // The first match in depth-first order wins, the container before its children.
    if (CControlUI* self = CControlUI::FindControlByName(name)) {
        return self;
    }
    for (CControlUI* child : m_children) {
        if (CControlUI* found = child->FindControlByName(name)) {
            return found;
        }
    }
    return nullptr;
}

void CContainerUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    if (Is(name, L"inset")) {
        SetInset(ParseRect(value));
    } else if (Is(name, L"childpadding")) {
        SetChildPadding(ParseInt(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CContainerUI::Attach(CWindowManagerUI* manager, CControlUI* parent)
{
    CControlUI::Attach(manager, parent);
    // The whole subtree gets the manager, so a tree built without one receives it when it is
    // attached.
    for (CControlUI* child : m_children) {
        child->Attach(manager, this);
    }
}

// ---- layouts ----

namespace {

// A rectangle seen with the layout's axis as x: transposed for a vertical layout (its own inverse).
RECT Along(const RECT& r, bool horizontal)
{
    // {1,2,3,4} becomes {2,1,4,3}, and transposing again gives it back.
    return horizontal ? r : RECT{r.top, r.left, r.bottom, r.right};
}

// Fixed length along the axis (cx) and across it (cy).
SIZE FixedAlong(const CControlUI* c, bool horizontal)
{
    return horizontal ? SIZE{c->GetFixedWidth(), c->GetFixedHeight()} : SIZE{c->GetFixedHeight(), c->GetFixedWidth()};
}

// Fixed lengths kept, the rest share what fixed lengths, paddings and gaps leave (the last one
// takes the odd pixels); across the axis each child starts at the top (left) edge.
void LayOutAlongAxis(const std::vector<CControlUI*>& children, const RECT& content, int gap, bool horizontal)
{
    const RECT rc = Along(content, horizontal);
    int used = 0;
    int visible = 0;
    int flexCount = 0;
    for (const CControlUI* child : children) {
        if (!child->IsVisible()) {
            continue;
        }
        ++visible;
        const RECT pad = Along(child->GetPadding(), horizontal);
        const int fixed = FixedAlong(child, horizontal).cx;
        used += pad.left + pad.right + (fixed > 0 ? fixed : 0);
        flexCount += fixed > 0 ? 0 : 1;
    }
    // Gaps are counted only between visible children.
    if (visible > 1) {
        used += gap * (visible - 1);
    }
    // When fixed lengths, paddings and gaps overflow, the flexible children get 0.
    const int flexSpace = rc.right - rc.left > used ? rc.right - rc.left - used : 0;
    int flexLeft = flexCount;
    int spaceLeft = flexSpace;
    int x = rc.left;
    for (CControlUI* child : children) {
        if (!child->IsVisible()) {
            continue;
        }
        const RECT pad = Along(child->GetPadding(), horizontal);
        const SIZE fixed = FixedAlong(child, horizontal);
        int length = fixed.cx;
        if (length <= 0) {
            // Width 300, gap 10, one fixed child of 100 and two flexible ones: used is 120, so
            // flexSpace is 180, the first gets 90 and the last takes the 90 left. With 181, the
            // last gets 91.
            length = flexLeft > 1 ? flexSpace / flexCount : spaceLeft;
            spaceLeft -= length;
            --flexLeft;
        }
        x += pad.left;
        const int top = rc.top + pad.top;
        // Across the axis a child fills the content minus its padding unless it has a fixed
        // length; a negative result clamps to 0 below.
        const int cross = fixed.cy > 0 ? fixed.cy : rc.bottom - pad.bottom - top;
        child->SetPos(Along(RECT{x, top, x + length, top + (cross > 0 ? cross : 0)}, horizontal));
        // Hidden children take no space and no gap.
        x += length + pad.right + gap;
    }
}

}  // namespace

const wchar_t* CHorizontalLayoutUI::GetControlClass() const { return L"HorizontalLayout"; }

void CHorizontalLayoutUI::SetPos(const RECT& pos)
{
    // The own rectangle is stored first because GetContentRect reads it.
    CControlUI::SetPos(pos);
    LayOutAlongAxis(m_children, GetContentRect(), m_childPadding, true);
}

const wchar_t* CVerticalLayoutUI::GetControlClass() const { return L"VerticalLayout"; }

void CVerticalLayoutUI::SetPos(const RECT& pos)
{
    CControlUI::SetPos(pos);
    LayOutAlongAxis(m_children, GetContentRect(), m_childPadding, false);
}

// ---- CLabelUI ----

const wchar_t* CLabelUI::GetControlClass() const { return L"Label"; }

void CLabelUI::SetTextColor(DWORD argb)
{
    m_textColor = argb;
    Invalidate();
}

void CLabelUI::SetTextPadding(const RECT& padding)
{
    m_textPadding = padding;
    Invalidate();
}

void CLabelUI::SetMultiLine(bool multiLine)
{
    m_multiLine = multiLine;
    Invalidate();
}

void CLabelUI::SetTextAlign(UINT align)
{
    m_align = align;
    Invalidate();
}

void CLabelUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    if (Is(name, L"textcolor")) {
        SetTextColor(ParseColor(value));
    } else if (Is(name, L"textpadding")) {
        SetTextPadding(ParseRect(value));
    } else if (Is(name, L"multiline")) {
        SetMultiLine(ParseBool(value));
    } else if (Is(name, L"align")) {
        // Any value other than "center" or "right" means left.
        if (Is(value, L"center")) {
            SetTextAlign(DT_CENTER);
        } else if (Is(value, L"right")) {
            SetTextAlign(DT_RIGHT);
        } else {
            SetTextAlign(DT_LEFT);
        }
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

// ---- CButtonUI ----

CButtonUI::CButtonUI() { SetTextAlign(DT_CENTER); }

const wchar_t* CButtonUI::GetControlClass() const { return L"Button"; }

void CButtonUI::SetNormalImage(const CWideString& description)
{
    m_normalImage = description;
    Invalidate();
}

void CButtonUI::SetHotImage(const CWideString& description)
{
    m_hotImage = description;
    Invalidate();
}

void CButtonUI::SetHotBkColor(DWORD argb)
{
    m_hotBkColor = argb;
    Invalidate();
}

void CButtonUI::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    if (Is(name, L"normalimage")) {
        SetNormalImage(value);
    } else if (Is(name, L"hotimage")) {
        SetHotImage(value);
    } else if (Is(name, L"hotbkcolor")) {
        SetHotBkColor(ParseColor(value));
    } else {
        // Names not handled here go through the Label attributes and then the Control ones.
        CLabelUI::SetAttribute(name, value);
    }
}

}  // namespace DuiLib
