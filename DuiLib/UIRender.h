// Painting: decoded images, colour fills with alpha, nine-slice image drawing, text in the kit's
// default font. Everything draws into a 32-bit back buffer.
#pragma once

#include "UIAttributes.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <string>

namespace DuiLib {

class CWindowManagerUI;

// A decoded picture as a premultiplied 32-bit top-down DIB section; owns the bitmap.
class CImage {
public:
    // Decodes a PNG picture; false when the bytes are not one.
    bool Decode(const std::string& bytes);
    ~CImage();
    CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    HBITMAP Bitmap() const { return m_bitmap.Get(); }

private:
    CGdiObject<HBITMAP> m_bitmap;
    int m_width = 0;
    int m_height = 0;
};

struct CPaintContext {
    HDC dc = nullptr;
    RECT paintRect = {0, 0, 0, 0};
    CWindowManagerUI* manager = nullptr;
};

// A 32-bit top-down DIB section (BGRA, bits filled in); NULL on failure. The caller owns it.
HBITMAP CreateTopDownDib(int width, int height, void** bits);
// Fills rc with an ARGB colour (alpha 0 draws nothing).
void FillColor(HDC dc, const RECT& rc, DWORD argb);
// Draws image into dest with its corner borders kept unstretched (shrunk in proportion when dest is
// smaller than the two borders together).
void DrawNineSlice(HDC dc, const CImage& image, const RECT& dest, const RECT& corner);
// Draws an image description for a control at pos: dest relative to pos (whole pos when absent).
// The caller clips to the control.
void DrawImageDescription(CPaintContext& context, const RECT& pos, const std::wstring& description);
// The kit's one default font (shows Chinese: "Microsoft YaHei", else "WenQuanYi Micro Hei", else
// "SimSun"); lives until the process ends.
HFONT GetDefaultFont();
// The face name the default font was created with.
const wchar_t* GetDefaultFontFace();
// Paints a shadow of colour (ARGB) in the band of size pixels inside the edges of client, fading
// outwards, over the backdrop already drawn there.
void PaintShadowBand(HDC dc, const RECT& client, int size, DWORD argb);

// Keeps object selected into dc until the scope ends, then selects back what was there before.
class CSelectedObject {
public:
    CSelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~CSelectedObject()
    {
        if (m_old) {
            SelectObject(m_dc, m_old);
        }
    }
    CSelectedObject(const CSelectedObject&) = delete;
    CSelectedObject& operator=(const CSelectedObject&) = delete;
    bool Selected() const { return m_old != nullptr; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// A memory DC compatible with like, with bitmap selected for the DC's life.
class CBitmapDc {
public:
    CBitmapDc(HDC like, HBITMAP bitmap) : m_dc(CreateCompatibleDC(like)), m_selection(m_dc.Get(), bitmap) {}
    // NULL when the DC could not be made or the bitmap not selected.
    HDC Get() const { return m_selection.Selected() ? m_dc.Get() : nullptr; }

private:
    CMemoryDc m_dc;
    CSelectedObject m_selection;
};

// Keeps drawing inside rc (and inside the round corner ellipse when round is not 0 x 0) until the
// object ends; nests.
class CClipScope {
public:
    CClipScope(HDC dc, const RECT& rc, SIZE round);
    ~CClipScope();
    CClipScope(const CClipScope&) = delete;
    CClipScope& operator=(const CClipScope&) = delete;

private:
    HDC m_dc;
    int m_saved;
};

}  // namespace DuiLib
