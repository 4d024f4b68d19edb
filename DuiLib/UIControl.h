// The kit's controls: state, layout and hit-testing (painting lives in UIRender.cpp).
// A control belongs to its container once appended, and the tree belongs to the manager once it is
// the root. Layout and hit-testing need no window: SetPos on a root lays the whole tree out.
#pragma once

#include "UIString.h"

#include <windows.h>

#include <vector>

namespace DuiLib {

class CWindowManagerUI;
struct CPaintContext;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // The control's class name, compared exactly by callers ("Control", "Label", "Button", ...).
    virtual const wchar_t* GetControlClass() const;

    const CWideString& GetName() const { return m_name; }
    void SetName(const CWideString& name) { m_name = name; }
    const CWideString& GetText() const { return m_text; }
    void SetText(const CWideString& text);
    // A free integer for the window's own use; the kit never reads it.
    UINT_PTR GetTag() const { return m_tag; }
    void SetTag(UINT_PTR tag) { m_tag = tag; }
    CControlUI* GetParent() const { return m_parent; }
    CWindowManagerUI* GetManager() const { return m_manager; }

    // Fixed sizes in pixels; 0 means "take a share of what the parent has left".
    int GetFixedWidth() const { return m_fixed.cx; }
    int GetFixedHeight() const { return m_fixed.cy; }
    void SetFixedWidth(int cx);
    void SetFixedHeight(int cy);
    // Space kept free around the control inside its parent's layout.
    RECT GetPadding() const { return m_padding; }
    void SetPadding(const RECT& padding);
    // A hidden control takes no space and is never hit; its children keep their own visibility.
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible);
    // True when this control and every container above it are visible.
    bool IsVisibleInTree() const;

    // The rectangle in client coordinates from the last layout.
    const RECT& GetPos() const { return m_pos; }
    virtual void SetPos(const RECT& pos);
    // The deepest visible control at a client point (this one or a descendant), NULL when none.
    virtual CControlUI* FindControlAt(POINT pt);
    // This control or a descendant with exactly that name (hidden ones included), NULL when none.
    virtual CControlUI* FindControlByName(const wchar_t* name);

    // Background: an ARGB colour (0: none) and an image description (see UIAttributes.h).
    DWORD GetBkColor() const { return m_bkColor; }
    void SetBkColor(DWORD argb);
    const CWideString& GetBkImage() const { return m_bkImage; }
    void SetBkImage(const CWideString& description);
    // Corner ellipse of the background (colour, image and hover wash); 0 x 0 is square.
    void SetBorderRound(SIZE round);
    SIZE GetBorderRound() const { return m_borderRound; }

    // Sets one attribute by its skin name (the list is in DuiLib/README.md); unknown names are
    // reported to the debugger and ignored.
    virtual void SetAttribute(const wchar_t* name, const wchar_t* value);

    // Draws the control (and its children) into the paint context.
    virtual void DoPaint(CPaintContext& context);

    // Whether a press and release on the control sends "click".
    virtual bool IsClickable() const { return false; }
    bool IsHot() const { return m_hot; }
    bool IsPushed() const { return m_pushed; }

    // Called by the manager and by containers: connects the control (and its children) to a tree.
    virtual void Attach(CWindowManagerUI* manager, CControlUI* parent);
    // Called by the manager for mouse state.
    void SetHot(bool hot);
    void SetPushed(bool pushed);

protected:
    void Invalidate();
    void NeedLayout();
    void PaintBackground(CPaintContext& context);

private:
    CWideString m_name;
    CWideString m_text;
    UINT_PTR m_tag = 0;
    CControlUI* m_parent = nullptr;
    CWindowManagerUI* m_manager = nullptr;
    SIZE m_fixed = {0, 0};
    RECT m_padding = {0, 0, 0, 0};
    bool m_visible = true;
    bool m_hot = false;
    bool m_pushed = false;
    RECT m_pos = {0, 0, 0, 0};
    DWORD m_bkColor = 0;
    CWideString m_bkImage;
    SIZE m_borderRound = {0, 0};
};

// What a control that holds children offers.
class IContainerUI {
public:
    // Appends child as the last child; from then on the container owns it. False for NULL.
    virtual bool AppendChild(CControlUI* child) = 0;
    virtual int GetChildCount() const = 0;
    virtual CControlUI* GetChildAt(int index) const = 0;

protected:
    ~IContainerUI() = default;
};

// Children laid out inside the rectangle shrunk by the inset; the two layouts below choose the axis.
class CContainerUI : public CControlUI, public IContainerUI {
public:
    ~CContainerUI() override;
    const wchar_t* GetControlClass() const override;
    bool AppendChild(CControlUI* child) override;
    int GetChildCount() const override { return static_cast<int>(m_children.size()); }
    CControlUI* GetChildAt(int index) const override;

    void SetInset(const RECT& inset);
    RECT GetInset() const { return m_inset; }
    // Gap between neighbouring visible children.
    void SetChildPadding(int gap);

    void SetPos(const RECT& pos) override;
    CControlUI* FindControlAt(POINT pt) override;
    CControlUI* FindControlByName(const wchar_t* name) override;
    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void DoPaint(CPaintContext& context) override;
    void Attach(CWindowManagerUI* manager, CControlUI* parent) override;

protected:
    // The rectangle the children share.
    RECT GetContentRect() const;
    std::vector<CControlUI*> m_children;
    int m_childPadding = 0;

private:
    RECT m_inset = {0, 0, 0, 0};
};

// Children side by side from left to right: fixed widths kept, the rest share the width left;
// each child at the top of the row, its fixed height or the row's height.
class CHorizontalLayoutUI : public CContainerUI {
public:
    const wchar_t* GetControlClass() const override;
    void SetPos(const RECT& pos) override;
};

// Children one below the other from the top: fixed heights kept, the rest share the height left;
// each child at the left, its fixed width or the column's width.
class CVerticalLayoutUI : public CContainerUI {
public:
    const wchar_t* GetControlClass() const override;
    void SetPos(const RECT& pos) override;
};

// Text in the kit's default font.
class CLabelUI : public CControlUI {
public:
    const wchar_t* GetControlClass() const override;
    void SetTextColor(DWORD argb);
    DWORD GetTextColor() const { return m_textColor; }
    // Space between the control's edges and its text (negative values move the text outwards).
    void SetTextPadding(const RECT& padding);
    RECT GetTextPadding() const { return m_textPadding; }
    // Word wrap and "\r\n" line breaks; a single-line label ends its text with an ellipsis instead.
    void SetMultiLine(bool multiLine);
    bool IsMultiLine() const { return m_multiLine; }
    // Horizontal alignment: DT_LEFT, DT_CENTER or DT_RIGHT.
    void SetTextAlign(UINT align);
    UINT GetTextAlign() const { return m_align; }
    // Smoothed text drawing and its rendering hint (5: ClearType grid-fit); see DuiLib/README.md.
    void SetEnabledEffect(bool enabled) { m_effect = enabled; }
    void SetTextRenderingHint(int hint) { m_renderingHint = hint; }

    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void DoPaint(CPaintContext& context) override;

protected:
    void PaintText(CPaintContext& context, DWORD colour);

private:
    DWORD m_textColor = 0xFF000000;
    RECT m_textPadding = {0, 0, 0, 0};
    bool m_multiLine = false;
    UINT m_align = DT_LEFT;
    bool m_effect = false;
    int m_renderingHint = 0;
};

// A label that sends "click" and shows a hot state while the mouse is over it.
class CButtonUI : public CLabelUI {
public:
    // Text centred unless "align" says otherwise.
    CButtonUI();
    const wchar_t* GetControlClass() const override;
    bool IsClickable() const override { return true; }
    void SetNormalImage(const CWideString& description);
    void SetHotImage(const CWideString& description);
    // A colour washed over the button while it is hot (or pressed).
    void SetHotBkColor(DWORD argb);

    void SetAttribute(const wchar_t* name, const wchar_t* value) override;
    void DoPaint(CPaintContext& context) override;

private:
    CWideString m_normalImage;
    CWideString m_hotImage;
    DWORD m_hotBkColor = 0;
};

}  // namespace DuiLib
