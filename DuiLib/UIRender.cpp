/*
 * Decodes PNG bytes into premultiplied BGRA top-down DIB sections, then draws them and ARGB
 * colours through per-pixel alpha blending into a device context. Images are drawn in nine-slice
 * fashion: source and destination are each cut into a 3x3 grid, so the borders keep their size and
 * the middle cells stretch. Each control's DoPaint returns early when the control is hidden or
 * lies outside context.paintRect. Otherwise it opens a CClipScope over its position and round
 * corners, paints its background colour and then its background image, and then paints its own
 * content: children, images or text. The default font is made once, on the first request, and
 * shared.
 */
#include "UIRender.h"

#include "UIControl.h"
#include "UIManager.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace DuiLib {

namespace {

// Source-over with constant alpha 255, so only each pixel's own alpha counts; AC_SRC_ALPHA expects
// premultiplied colour, which is why Decode and FillColor premultiply.
const BLENDFUNCTION kPerPixelAlpha = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

}  // namespace

HBITMAP CreateTopDownDib(int width, int height, void** bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row, so pixel i sits at byte i*4 in the same order
    // stb_image returns.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

namespace {

// Pixels decoded by stb_image.
struct StbPixelsTraits {
    using Handle = stbi_uc*;
    static Handle None() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    // Lets CUniqueHandle release the decoded buffer with stb's own free once Decode has copied it.
    static bool Close(Handle h)
    {
        stbi_image_free(h);
        return true;
    }
};

void Blend(HDC dc, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh)
{
    // Cells of zero width or height, such as an empty centre from SplitBorders, are skipped.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
        return;
    }
    // gdi32's own blend: msimg32, whose AlphaBlend passes the call on to it, is no known system
    // library and would be looked for beside the program.
    GdiAlphaBlend(dc, x, y, w, h, src, sx, sy, sw, sh, kPerPixelAlpha);
}

// Splits a length into three parts whose outer ones are the borders, shrunk in proportion when the
// length cannot hold both.
void SplitBorders(int length, int first, int last, int out[3])
{
    // Example: length 10, borders 8 and 4 → MulDiv(10,8,12) rounds to 7, so out = {7,0,3}; with
    // borders 3 and 4 → {3,3,4}. The second test keeps the MulDiv divisor non-zero.
    if (first + last > length && first + last > 0) {
        const int shrunkFirst = MulDiv(length, first, first + last);
        out[0] = shrunkFirst;
        out[2] = length - shrunkFirst;
    } else {
        out[0] = first;
        out[2] = last;
    }
    out[1] = length - out[0] - out[2];
}

struct FontOwner {
    CGdiObject<HFONT> font;
    wchar_t face[LF_FACESIZE] = L"";
};

// Any callback means the face exists; returning 0 stops the enumeration at the first match.
int CALLBACK NoteFaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FaceInstalled(const wchar_t* face)
{
    LOGFONTW query = {};
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &query, NoteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

FontOwner& DefaultFont()
{
    static FontOwner owner;
    // The face list is probed only while no font is held; the first installed face wins, else the
    // fallback face.
    if (!owner.font) {
        const wchar_t* const faces[] = {L"Microsoft YaHei", L"微软雅黑", L"WenQuanYi Micro Hei", L"SimSun"};
        const wchar_t* chosen = L"Tahoma";
        for (const wchar_t* face : faces) {
            if (FaceInstalled(face)) {
                chosen = face;
                break;
            }
        }
        lstrcpynW(owner.face, chosen, LF_FACESIZE);
        // A negative height asks for a 14-unit character height rather than a cell height.
        owner.font.Reset(CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, owner.face));
    }
    return owner;
}

}  // namespace

bool CImage::Decode(const std::string& bytes)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 4 channels makes stb return RGBA whatever the source layout, so the loop below
    // can step 4 bytes per pixel.
    const CUniqueHandle<StbPixelsTraits> decoded(stbi_load_from_memory(
        reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width, &height, &channels, 4));
    if (!decoded) {
        return false;
    }
    const stbi_uc* pixels = decoded.Get();
    void* bits = nullptr;
    // On any failure the members stay as they were; the old picture is replaced only after a full
    // conversion.
    CGdiObject<HBITMAP> bitmap(CreateTopDownDib(width, height, &bits));
    if (!bitmap) {
        return false;
    }
    // The blend wants premultiplied BGRA.
    unsigned char* out = static_cast<unsigned char*>(bits);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Swaps R and B and premultiplies; e.g. RGBA (200,100,50,128) becomes BGRA (25,50,100,128).
    for (size_t i = 0; i < count; ++i) {
        const unsigned a = pixels[i * 4 + 3];
        out[i * 4 + 0] = static_cast<unsigned char>(pixels[i * 4 + 2] * a / 255);
        out[i * 4 + 1] = static_cast<unsigned char>(pixels[i * 4 + 1] * a / 255);
        out[i * 4 + 2] = static_cast<unsigned char>(pixels[i * 4 + 0] * a / 255);
        out[i * 4 + 3] = static_cast<unsigned char>(a);
    }
    m_bitmap = std::move(bitmap);
    m_width = width;
    m_height = height;
    return true;
}

CImage::~CImage() = default;

void FillColor(HDC dc, const RECT& rc, DWORD argb)
{
    const unsigned a = argb >> 24;
    // Zero alpha and empty rectangles draw nothing.
    if (a == 0 || rc.right <= rc.left || rc.bottom <= rc.top) {
        return;
    }
    const COLORREF rgb = RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    // Opaque colours need no blending and go through a plain brush.
    if (a == 255) {
        const CGdiObject<HBRUSH> brush(CreateSolidBrush(rgb));
        FillRect(dc, &rc, brush.Get());
        return;
    }
    void* bits = nullptr;
    // Translucent colours become one premultiplied pixel that Blend stretches over rc; e.g.
    // 0x80FF0000 gives B=0, G=0, R=128, A=128.
    const CGdiObject<HBITMAP> pixel(CreateTopDownDib(1, 1, &bits));
    if (!pixel) {
        return;
    }
    unsigned char* p = static_cast<unsigned char*>(bits);
    p[0] = static_cast<unsigned char>((argb & 0xFF) * a / 255);
    p[1] = static_cast<unsigned char>(((argb >> 8) & 0xFF) * a / 255);
    p[2] = static_cast<unsigned char>(((argb >> 16) & 0xFF) * a / 255);
    p[3] = static_cast<unsigned char>(a);
    const CBitmapDc src(dc, pixel.Get());
    Blend(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, src.Get(), 0, 0, 1, 1);
}

void DrawNineSlice(HDC dc, const CImage& image, const RECT& dest, const RECT& corner)
{
    const int w = image.Width();
    const int h = image.Height();
    const int dw = dest.right - dest.left;
    const int dh = dest.bottom - dest.top;
    if (dw <= 0 || dh <= 0 || w <= 0 || h <= 0) {
        return;
    }
    int sx[3];
    int sy[3];
    // Corners are clamped to the image first. The destination split then reuses the source border
    // sizes, so the borders stay 1:1. Example: a 30-wide image with 10-pixel borders at width 100
    // gives dx {10,80,10}; at width 15 it gives {8,0,7}.
    SplitBorders(w, std::min<int>(corner.left, w), std::min<int>(corner.right, w), sx);
    SplitBorders(h, std::min<int>(corner.top, h), std::min<int>(corner.bottom, h), sy);
    int dx[3];
    int dy[3];
    SplitBorders(dw, sx[0], sx[2], dx);
    SplitBorders(dh, sy[0], sy[2], dy);
    CBitmapDc src(dc, image.Bitmap());
    int srcY = 0;
    int dstY = dest.top;
    // The source and destination origins advance by each cell's size, so the nine cells meet
    // without gaps.
    for (int row = 0; row < 3; ++row) {
        int srcX = 0;
        int dstX = dest.left;
        for (int col = 0; col < 3; ++col) {
            Blend(dc, dstX, dstY, dx[col], dy[row], src.Get(), srcX, srcY, sx[col], sy[row]);
            srcX += sx[col];
            dstX += dx[col];
        }
        srcY += sy[row];
        dstY += dy[row];
    }
}

void DrawImageDescription(CPaintContext& context, const RECT& pos, const std::wstring& description)
{
    CImageDescription image;
    // Images are looked up through the manager, so without one, or with a description that does
    // not parse, nothing is drawn.
    if (!context.manager || !ParseImageDescription(description, image)) {
        return;
    }
    const CImage* picture = context.manager->GetImage(image.file);
    if (!picture) {
        return;
    }
    RECT dest = pos;
    // The offsets count from pos; e.g. pos.left 100 with dest.left 5 and dest.right 25 gives
    // 105..125.
    if (image.hasDest) {
        dest = RECT{pos.left + image.dest.left, pos.top + image.dest.top, pos.left + image.dest.right,
                    pos.top + image.dest.bottom};
    }
    DrawNineSlice(context.dc, *picture, dest, image.corner);
}

HFONT GetDefaultFont() { return DefaultFont().font.Get(); }

const wchar_t* GetDefaultFontFace() { return DefaultFont().face; }

void PaintShadowBand(HDC dc, const RECT& client, int size, DWORD argb)
{
    const unsigned alpha = argb >> 24;
    // Ring 0 lies on the outer edge. Alpha grows with the square of the ring's depth, up to a
    // third of the colour's alpha; e.g. size 4 and alpha 255 give 5, 21, 47, 85.
    for (int ring = 0; ring < size; ++ring) {
        // Quadratic fall-off towards the outer edge reads as a soft shadow.
        const unsigned ringAlpha = alpha * static_cast<unsigned>((ring + 1) * (ring + 1)) /
                                   static_cast<unsigned>(size * size) / 3;
        const DWORD colour = (ringAlpha << 24) | (argb & 0x00FFFFFF);
        const RECT outer = {client.left + ring, client.top + ring, client.right - ring, client.bottom - ring};
        const RECT inner = {outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
        // The top and bottom strips run the full width and the side strips only fill between them,
        // so no corner pixel is blended twice.
        FillColor(dc, RECT{outer.left, outer.top, outer.right, inner.top}, colour);
        FillColor(dc, RECT{outer.left, inner.bottom, outer.right, outer.bottom}, colour);
        FillColor(dc, RECT{outer.left, inner.top, inner.left, inner.bottom}, colour);
        FillColor(dc, RECT{inner.right, inner.top, outer.right, inner.bottom}, colour);
    }
}

// SaveDC comes before any clip change, so the destructor's RestoreDC undoes both intersections;
// nested scopes unwind in reverse order.
CClipScope::CClipScope(HDC dc, const RECT& rc, SIZE round) : m_dc(dc), m_saved(SaveDC(dc))
{
    IntersectClipRect(dc, rc.left, rc.top, rc.right, rc.bottom);
    if (round.cx > 0 && round.cy > 0) {
        const CGdiObject<HRGN> region(CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, round.cx, round.cy));
        if (region) {
            // RGN_AND keeps the rectangle clip and also cuts off the corners.
            ExtSelectClipRgn(dc, region.Get(), RGN_AND);
        }
    }
}

CClipScope::~CClipScope() { RestoreDC(m_dc, m_saved); }

// ---- the controls' painting ----

void CControlUI::PaintBackground(CPaintContext& context)
{
    // The colour goes under the image; a colour whose alpha is 0 draws nothing.
    FillColor(context.dc, m_pos, m_bkColor);
    if (!m_bkImage.IsEmpty()) {
        DrawImageDescription(context, m_pos, m_bkImage.Str());
    }
}

void CControlUI::DoPaint(CPaintContext& context)
{
    RECT overlap;
    if (!m_visible || !IntersectRect(&overlap, &m_pos, &context.paintRect)) {
        return;
    }
    // The clip lasts until return, so the background, and in the containers below the children or
    // text, cannot draw outside the control.
    CClipScope clip(context.dc, m_pos, m_borderRound);
    PaintBackground(context);
}

void CContainerUI::DoPaint(CPaintContext& context)
{
    RECT overlap;
    if (!IsVisible() || !IntersectRect(&overlap, &GetPos(), &context.paintRect)) {
        return;
    }
    CClipScope clip(context.dc, GetPos(), GetBorderRound());
    PaintBackground(context);
    // Children paint in list order inside the parent's clip, so later children cover earlier ones.
    for (CControlUI* child : m_children) {
        child->DoPaint(context);
    }
}

void CLabelUI::PaintText(CPaintContext& context, DWORD colour)
{
    if (GetText().IsEmpty()) {
        return;
    }
    const RECT& pos = GetPos();
    RECT rc = {pos.left + m_textPadding.left, pos.top + m_textPadding.top, pos.right - m_textPadding.right,
               pos.bottom - m_textPadding.bottom};
    // The font is selected only for this call and is deselected when the scope ends.
    const CSelectedObject font(context.dc, GetDefaultFont());
    SetBkMode(context.dc, TRANSPARENT);
    ::SetTextColor(context.dc, RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
    const wchar_t* text = GetText().GetData();
    if (m_multiLine) {
        const UINT format = m_align | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
        RECT measured = rc;
        // DT_CALCRECT only measures, keeping the width; e.g. a 100-high box with 40 pixels of text
        // starts drawing 30 pixels lower.
        DrawTextW(context.dc, text, -1, &measured, format | DT_CALCRECT);
        const int height = measured.bottom - measured.top;
        // Centred vertically while the text fits, else from the top so the first lines show.
        if (height < rc.bottom - rc.top) {
            rc.top += (rc.bottom - rc.top - height) / 2;
        }
        DrawTextW(context.dc, text, -1, &rc, format);
    } else {
        // Single-line text is centred vertically and cut with an ellipsis when too wide.
        DrawTextW(context.dc, text, -1, &rc, m_align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

void CLabelUI::DoPaint(CPaintContext& context)
{
    RECT overlap;
    if (!IsVisible() || !IntersectRect(&overlap, &GetPos(), &context.paintRect)) {
        return;
    }
    CClipScope clip(context.dc, GetPos(), GetBorderRound());
    PaintBackground(context);
    PaintText(context, m_textColor);
}

void CButtonUI::DoPaint(CPaintContext& context)
{
    RECT overlap;
    if (!IsVisible() || !IntersectRect(&overlap, &GetPos(), &context.paintRect)) {
        return;
    }
    CClipScope clip(context.dc, GetPos(), GetBorderRound());
    PaintBackground(context);
    // A pushed button is painted like a hovered one.
    const bool hot = IsHot() || IsPushed();
    const CWideString& image = hot && !m_hotImage.IsEmpty() ? m_hotImage : m_normalImage;
    if (!image.IsEmpty()) {
        DrawImageDescription(context, GetPos(), image.Str());
    }
    // The hot colour goes over the image to tint it, but before the text, so the text stays
    // untinted.
    if (hot) {
        FillColor(context.dc, GetPos(), m_hotBkColor);
    }
    PaintText(context, GetTextColor());
}

}  // namespace DuiLib
