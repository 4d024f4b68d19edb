// The kit hosting a skin-built tree in a real window: find-by-name, hit tests, "windowinit" once,
// "click" delivery from posted mouse messages, a button hidden by its own click handler, window
// attributes of the skin, and image descriptions drawn into a bitmap.
#include "DuiLib.h"

#include "BuildSettings.h"
#include "SkinResource.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// Dispatches the thread's messages until done() or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 15000)
{
    // The tick counts are unsigned DWORDs, so the elapsed time stays right even when GetTickCount
    // wraps around between the two reads.
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < timeoutMs) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Once done() holds there is no wait; otherwise the thread sleeps up to 10 ms until any
        // input or posted message arrives, instead of spinning.
        if (!done()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    // done() is asked once more, so a condition met on the last pass still counts when the time
    // has just run out.
    return done();
}

void PumpFor(DWORD ms)
{
    // With a condition that never holds, the pump always runs the full ms milliseconds, letting
    // posted messages and timers be handled.
    PumpUntil([] { return false; }, ms);
}


// One recorded notification; sender is empty when the message came without a sender control.
struct Event {
    std::wstring type;
    std::wstring sender;
};

// Builds its control tree from a skin entry while handling WM_CREATE and records every
// notification it hears, so tests can count events and can act from inside one through onClick and
// onInit.
class CSkinTestWnd : public CWindowWnd, public INotifyUI {
public:
    explicit CSkinTestWnd(const wchar_t* entry = L"test/tree.xml") : m_entry(entry) {}
    const wchar_t* GetClassNameToRegister() const override { return L"DuiLibSkinTestWnd"; }
    // CS_DBLCLKS makes Windows send double-click messages to the window.
    UINT GetClassStyleBits() const override { return CS_DBLCLKS; }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_CREATE) {
            // The manager is bound to the window before the tree is built, because the builder is
            // handed &manager for the controls it creates.
            manager.BindToWindow(GetWindowHandle(), nullptr);
            CSkinXmlBuilder builder;
            manager.SetRootControl(builder.BuildControlTree(m_entry, nullptr, nullptr, &manager, nullptr));
            // The window is added as a listener only after the root control is set.
            manager.AddNotifyListener(this);
            return 0;
        }
        // Returning 0 makes the whole window its client area, so the popup has no frame and client
        // coordinates match window coordinates.
        if (msg == WM_NCCALCSIZE) {
            return 0;
        }
        if (msg == WM_PAINT) {
            // The paint is only counted; control falls through so the manager still draws it.
            ++paints;
        }
        if (msg == WM_SIZE) {
            // What a window's own size handler sees (the uninstaller's sets its region from it).
            cornerAtSize.push_back(SizeSeen{LOWORD(lParam), manager.GetRoundCorner()});
        }
        LRESULT result = 0;
        // Messages the manager claims return its result; the rest get the base class's handling.
        if (manager.DispatchWindowMessage(msg, wParam, lParam, result)) {
            return result;
        }
        return CWindowWnd::OnWindowMessage(msg, wParam, lParam);
    }

    void OnNotify(CNotifyMessage& msg) override
    {
        // The event is recorded before any handler runs, so a handler that pumps a nested loop
        // already finds its own event counted.
        events.push_back(Event{msg.Type.Str(), msg.Sender ? msg.Sender->GetName().Str() : L""});
        if (msg.Type.Equals(L"click") && onClick) {
            onClick(msg);
        }
        if (msg.Type.Equals(L"windowinit") && onInit) {
            onInit();
        }
    }

    // A null sender counts events of that type from any sender; for example Count(L"click") counts
    // every click, while Count(L"click", L"ok_btn") counts only those from ok_btn.
    int Count(const wchar_t* type, const wchar_t* sender = nullptr) const
    {
        int n = 0;
        for (const Event& e : events) {
            // The bool adds 1 on a match and 0 otherwise.
            n += e.type == type && (!sender || e.sender == sender);
        }
        return n;
    }

    ~CSkinTestWnd()
    {
        // A window already destroyed, or never created, has no handle and is skipped.
        if (GetWindowHandle()) {
            DestroyWindow(GetWindowHandle());
        }
    }

    CWindowManagerUI manager;
    // Holds the events in arrival order; events.back() is the latest.
    std::vector<Event> events;
    std::function<void(CNotifyMessage&)> onClick;
    std::function<void()> onInit;
    int paints = 0;
    struct SizeSeen {
        int width;
        SIZE corner;
    };
    // Gets one entry per WM_SIZE, holding the width from lParam and the manager's corner at that
    // moment.
    std::vector<SizeSeen> cornerAtSize;

private:
    // Only the pointer is stored, so the string must outlive window creation, when WM_CREATE reads
    // it.
    const wchar_t* m_entry;
};

class SkinWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts only after the skin archive is registered, the tree is built and the
        // first windowinit has been delivered.
        ASSERT_TRUE(RegisterSkinArchive());
        ASSERT_NE(nullptr, wnd.RegisterAndCreate(nullptr, L"kit test", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0,
                                                 nullptr));
        ASSERT_NE(nullptr, wnd.manager.GetRootControl());
        ASSERT_TRUE(PumpUntil([this] { return wnd.Count(L"windowinit") > 0; }));
    }

    // For an unknown name this records a failure and returns an empty RECT, so the test goes on
    // without dereferencing null.
    RECT PosOf(const wchar_t* name)
    {
        CControlUI* control = wnd.manager.FindControlByName(name);
        EXPECT_NE(nullptr, control) << name;
        return control ? control->GetPos() : RECT{};
    }

    // Posts the messages a real pointer would send: a move and a press at down, then a move and a
    // release at up. The 100 ms pump lets all four be handled before the caller checks events.
    void Click(POINT down, POINT up)
    {
        const HWND h = wnd.GetWindowHandle();
        PostMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(down.x, down.y));
        PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
        PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(up.x, up.y));
        PostMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
        PumpFor(100);
    }

    // Integer midpoint; for example ok_btn at 100,160,200,200 gives 150,180.
    static POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

    CSkinTestWnd wnd;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult RectIs(const RECT& actual, LONG l, LONG t, LONG r, LONG b)
{
    // On a mismatch the failure message shows the rectangle actually found.
    if (SameRect(actual, RECT{l, t, r, b})) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << actual.left << "," << actual.top << "," << actual.right << ","
                                         << actual.bottom;
}

TEST_F(SkinWindow, WindowElementSizesTheWindowAndSetsCaptionAndCorner)
{
    RECT client;
    GetClientRect(wnd.GetWindowHandle(), &client);
    // The 300 x 200 client area comes from the skin's window element; WM_NCCALCSIZE leaves no
    // frame, so the window is that size too.
    EXPECT_TRUE(RectIs(client, 0, 0, 300, 200));
    EXPECT_TRUE(RectIs(wnd.manager.GetCaptionArea(), 0, 0, 0, 30));
    EXPECT_EQ(4, wnd.manager.GetRoundCorner().cx);
    // Fixed sizes kept, padding and inset honoured, the rest shared, the hidden row takes no space.
    EXPECT_TRUE(RectIs(PosOf(L"title_lab"), 5, 0, 105, 30));
    // top_gap_ctr fills the width left between title_lab, which ends at 105, and the close
    // button's slot.
    EXPECT_TRUE(RectIs(PosOf(L"top_gap_ctr"), 105, 0, 251, 30));
    EXPECT_TRUE(RectIs(PosOf(L"close_btn"), 275, 5, 295, 25));
    EXPECT_TRUE(RectIs(PosOf(L"body_lab"), 0, 30, 300, 160));
    // ok_btn starts at 100 because hide_me_btn holds 0 to 100 of the bottom row; once that button
    // is hidden, ok_btn moves to 0.
    EXPECT_TRUE(RectIs(PosOf(L"ok_btn"), 100, 160, 200, 200));
}

TEST(SkinWindowAttributes, SizeComesAfterTheOtherWindowAttributesWhateverTheirOrder)
{
    ASSERT_TRUE(RegisterSkinArchive());
    CSkinTestWnd wnd(L"test/size_first.xml");
    // The window is never shown, yet it still gets WM_SIZE when it is given the skin's size.
    ASSERT_NE(nullptr, wnd.RegisterAndCreate(nullptr, L"size first", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
    // Every size change to the skin's size, the first one included, sees the skin's corner.
    ASSERT_FALSE(wnd.cornerAtSize.empty());
    for (const CSkinTestWnd::SizeSeen& seen : wnd.cornerAtSize) {
        // 240 is the skin's width; any WM_SIZE before the corner was set would show another corner
        // here.
        EXPECT_EQ(240, seen.width);
        EXPECT_EQ(6, seen.corner.cx);
        EXPECT_EQ(8, seen.corner.cy);
    }
    // A caption bottom of -1 stands for the height of the client area.
    EXPECT_TRUE(RectIs(wnd.manager.GetCaptionArea(), 2, 0, 3, 120));
}

TEST_F(SkinWindow, FindsControlsByExactNameHiddenOnesIncluded)
{
    CControlUI* hidden = wnd.manager.FindControlByName(L"hidden_child_btn");
    ASSERT_NE(nullptr, hidden);
    // The child's own flag stays visible while its parent is hidden, and the search still finds
    // it.
    EXPECT_TRUE(hidden->IsVisible());
    EXPECT_FALSE(hidden->GetParent()->IsVisible());
    EXPECT_STREQ(L"Button", hidden->GetControlClass());
    // Names must match exactly, letter case included.
    EXPECT_EQ(nullptr, wnd.manager.FindControlByName(L"OK_BTN"));
    EXPECT_EQ(nullptr, wnd.manager.FindControlByName(L"missing"));
    EXPECT_EQ(L"确定", wnd.manager.FindControlByName(L"ok_btn")->GetText().Str());
}

TEST_F(SkinWindow, FindsTheDeepestVisibleControlAtAPoint)
{
    struct Case {
        POINT pt;
        const wchar_t* name;
    } cases[] = {
        {{285, 15}, L"close_btn"}, {{273, 15}, L"top_hor"},   {{150, 10}, L"top_gap_ctr"},
        {{150, 100}, L"body_lab"}, {{150, 180}, L"ok_btn"},   {{2, 10}, L"top_hor"},
    };
    for (const Case& c : cases) {
        CControlUI* hit = wnd.manager.FindControlAtPoint(c.pt);
        ASSERT_NE(nullptr, hit) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(c.name, hit->GetName().Str()) << c.pt.x << "," << c.pt.y;
    }
    // Right and bottom edges are exclusive, so x = 300 of a 300-wide window hits nothing.
    EXPECT_EQ(nullptr, wnd.manager.FindControlAtPoint(POINT{300, 10}));
    EXPECT_EQ(nullptr, wnd.manager.FindControlAtPoint(POINT{-1, 5}));
}

TEST_F(SkinWindow, SendsWindowInitOnceAcrossRepaints)
{
    for (int i = 0; i < 3; ++i) {
        // Each pass marks the whole window dirty and forces a paint, checking that windowinit is
        // not sent again with a later paint.
        InvalidateRect(wnd.GetWindowHandle(), nullptr, FALSE);
        UpdateWindow(wnd.GetWindowHandle());
        PumpFor(30);
    }
    EXPECT_EQ(1, wnd.Count(L"windowinit"));
}

TEST(WindowInit, ReachesAWindowThatNeverPaints)
{
    ASSERT_TRUE(RegisterSkinArchive());
    CSkinTestWnd hidden;
    // Created without WS_VISIBLE, so the window never gets WM_PAINT.
    ASSERT_NE(nullptr, hidden.RegisterAndCreate(nullptr, L"hidden", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
    EXPECT_TRUE(PumpUntil([&] { return hidden.Count(L"windowinit") > 0; }));
    // This gives any second windowinit 400 ms to arrive before the count is checked.
    PumpFor(400);
    EXPECT_EQ(1, hidden.Count(L"windowinit"));
}

TEST(WindowInit, ListenerMayRunANestedLoopInWhichTheWindowPaintsOnce)
{
    // As a prompt opened from "windowinit" does: the first paint is still under way meanwhile.
    ASSERT_TRUE(RegisterSkinArchive());
    CSkinTestWnd wnd;
    // -1 means onInit has not finished yet; the outer PumpUntil waits for it to become 0 or more.
    int paintsInside = -1;
    BOOL dirtyAfter = TRUE;
    wnd.onInit = [&] {
        const int before = wnd.paints;
        PumpFor(300);
        paintsInside = wnd.paints - before;
        // GetUpdateRect returns FALSE when nothing is still marked for painting after the nested
        // loop.
        dirtyAfter = GetUpdateRect(wnd.GetWindowHandle(), nullptr, FALSE);
    };
    ASSERT_NE(nullptr, wnd.RegisterAndCreate(nullptr, L"nested init", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0,
                                             nullptr));
    ASSERT_TRUE(PumpUntil([&] { return paintsInside >= 0; }));
    // The nested loop must see exactly one paint: the window neither stays blank nor repaints over
    // and over.
    EXPECT_EQ(1, paintsInside);
    EXPECT_FALSE(dirtyAfter);
    PumpFor(50);
    EXPECT_EQ(1, wnd.Count(L"windowinit"));
}

// Where CenterOnOwnerOrWorkArea puts a 300 x 200 window, for an owner placed relative to the work area.
struct CentreCase {
    const char* name;
    // With owner false, the window is created with no owner and centres on the work area.
    bool owner;
    bool minimised;
    // The owner's rectangle as offsets from the work area's left and top edges (or its right and
    // bottom ones, for fromFarEdges).
    RECT ownerOffsets;
    bool fromFarEdges;
};

// Lets gtest print each parameter by its case name.
void PrintTo(const CentreCase& c, std::ostream* os) { *os << c.name; }

class CentreOnOwner : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreOnOwner, CentresOnTheOwnerOrTheWorkAreaAndStaysInsideIt)
{
    ASSERT_TRUE(RegisterSkinArchive());
    const CentreCase& c = GetParam();
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const RECT& o = c.ownerOffsets;
    // Example: for "Owner" with the work area at 0,0, the offsets {100,80,500,400} give a 400 x
    // 320 owner at 100,80.
    const RECT ownerRect = c.fromFarEdges
                               ? RECT{work.right + o.left, work.bottom + o.top, work.right + o.right, work.bottom + o.bottom}
                               : RECT{work.left + o.left, work.top + o.top, work.left + o.right, work.top + o.bottom};
    HWND owner = nullptr;
    if (c.owner) {
        // A STATIC window is enough to own the window under test; it only supplies a rectangle and
        // a minimised state.
        owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, ownerRect.left, ownerRect.top,
                                ownerRect.right - ownerRect.left, ownerRect.bottom - ownerRect.top, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(nullptr, owner);
        if (c.minimised) {
            ShowWindow(owner, SW_MINIMIZE);
        }
    }
    {
        // The inner scope ends the tested window's life before its owner is destroyed.
        CSkinTestWnd wnd;
        ASSERT_NE(nullptr, wnd.RegisterAndCreate(owner, L"centred", WS_POPUP, 0, 0, 0, 0, 0, nullptr));
        wnd.CenterOnOwnerOrWorkArea();
        RECT rc;
        GetWindowRect(wnd.GetWindowHandle(), &rc);
        // A minimised owner's rectangle is ignored, so the window centres on the work area.
        const RECT around = c.owner && !c.minimised ? ownerRect : work;
        // For "Owner": x = (100 + 500 - 300) / 2 = 150 and y = (80 + 400 - 200) / 2 = 140.
        LONG x = (around.left + around.right - 300) / 2;
        LONG y = (around.top + around.bottom - 200) / 2;
        // For "OwnerOverTheNearEdges" the unclamped x is work.left - 300, so x is pulled up to
        // work.left. For the far-edge case it is work.right - 50, so x is pulled back to
        // work.right - 300.
        x = std::max(work.left, std::min(x, work.right - 300));
        y = std::max(work.top, std::min(y, work.bottom - 200));
        EXPECT_TRUE(RectIs(rc, x, y, x + 300, y + 200));
    }
    if (owner) {
        DestroyWindow(owner);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, CentreOnOwner,
    ::testing::Values(CentreCase{"NoOwner", false, false, {}, false},
                      CentreCase{"Owner", true, false, {100, 80, 500, 400}, false},
                      CentreCase{"MinimisedOwner", true, true, {100, 80, 500, 400}, false},
                      CentreCase{"OwnerOverTheFarEdges", true, false, {-100, -50, 300, 250}, true},
                      CentreCase{"OwnerOverTheNearEdges", true, false, {-350, -250, 50, 50}, false}),
    RowName{});

TEST_F(SkinWindow, ClickGoesToTheButtonPressedAndReleasedOver)
{
    const POINT ok = Centre(PosOf(L"ok_btn"));
    const POINT other = Centre(PosOf(L"hide_me_btn"));
    Click(ok, ok);
    EXPECT_EQ(1, wnd.Count(L"click", L"ok_btn"));
    Click(ok, other);  // released elsewhere: no click anywhere
    // Pressed on the other button and released over ok_btn: no click either.
    Click(other, ok);
    Click(Centre(PosOf(L"body_lab")), Centre(PosOf(L"body_lab")));  // labels do not click
    // Only the first click counts; the label press adds no click.
    EXPECT_EQ(1, wnd.Count(L"click"));
    ASSERT_EQ(L"ok_btn", wnd.events.back().sender);
}

TEST_F(SkinWindow, ButtonHiddenByItsOwnClickHandlerIsGone)
{
    wnd.onClick = [](CNotifyMessage& msg) {
        if (msg.Sender->GetName().Equals(L"hide_me_btn")) {
            // The handler hides the very control whose click is being delivered.
            msg.Sender->SetVisible(false);
        }
    };
    CControlUI* button = wnd.manager.FindControlByName(L"hide_me_btn");
    const POINT at = Centre(button->GetPos());
    Click(at, at);
    EXPECT_EQ(1, wnd.Count(L"click", L"hide_me_btn"));
    EXPECT_FALSE(button->IsVisible());
    // A control hidden while under the pointer and pressed must not keep its hot or pushed state.
    EXPECT_FALSE(button->IsHot());
    EXPECT_FALSE(button->IsPushed());
    // Hidden controls take no space: the button beside it moved into its place and gets the click.
    EXPECT_TRUE(RectIs(PosOf(L"ok_btn"), 0, 160, 100, 200));
    EXPECT_EQ(L"ok_btn", wnd.manager.FindControlAtPoint(at)->GetName().Str());
    // The same point now lands on ok_btn, so hide_me_btn's count stays at 1.
    Click(at, at);
    EXPECT_EQ(1, wnd.Count(L"click", L"hide_me_btn"));
    EXPECT_EQ(1, wnd.Count(L"click", L"ok_btn"));
}

TEST_F(SkinWindow, ClickHandlerMayRunANestedLoopThatDeliversFurtherClicks)
{
    const POINT ok = Centre(PosOf(L"ok_btn"));
    const POINT other = Centre(PosOf(L"hide_me_btn"));
    // Starts as the window handle, so if the handler never runs the null check below fails.
    HWND captureInside = wnd.GetWindowHandle();
    bool nestedSawOtherClick = false;
    wnd.onClick = [&](CNotifyMessage& msg) {
        if (!msg.Sender->GetName().Equals(L"ok_btn")) {
            return;
        }
        // Reading null here shows the mouse capture was released before the click was sent.
        captureInside = GetCapture();
        // Only press and release are posted, with no moves, and they are handled by the nested
        // PumpUntil while the outer click is still being delivered.
        PostMessageW(wnd.GetWindowHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(other.x, other.y));
        PostMessageW(wnd.GetWindowHandle(), WM_LBUTTONUP, 0, MAKELPARAM(other.x, other.y));
        nestedSawOtherClick = PumpUntil([&] { return wnd.Count(L"click", L"hide_me_btn") > 0; });
    };
    Click(ok, ok);
    EXPECT_TRUE(nestedSawOtherClick);
    EXPECT_EQ(nullptr, captureInside);
    EXPECT_EQ(1, wnd.Count(L"click", L"ok_btn"));
    EXPECT_EQ(1, wnd.Count(L"click", L"hide_me_btn"));
    // After the nested loop returns, ok_btn must not be left pushed.
    EXPECT_FALSE(wnd.manager.FindControlByName(L"ok_btn")->IsPushed());
}

TEST_F(SkinWindow, UnknownMessagesAndTimersArePassedBack)
{
    LRESULT result = 0;
    // Each call must return false, so the window's own handling of these messages still runs.
    EXPECT_FALSE(wnd.manager.DispatchWindowMessage(WM_TIMER, 4099, 0, result));
    EXPECT_FALSE(wnd.manager.DispatchWindowMessage(WM_USER + 1001, 0, 0, result));
    EXPECT_FALSE(wnd.manager.DispatchWindowMessage(WM_KEYDOWN, VK_RETURN, 0, result));
}

// A control's background image drawn into a white bitmap, read back pixel by pixel. The picture
// test/bar.png is 20 x 9: 15 blue columns, then 5 red ones (the bar's end cap).
class CPaintedControl {
public:
    static const int kWidth = 130;
    static const int kHeight = 30;

    explicit CPaintedControl(const wchar_t* description)
    {
        // The control is attached to a private manager and painted straight into a memory DC, with
        // no window involved.
        m_control.Attach(&m_manager, nullptr);
        // The control covers x 10 to 110 and y 5 to 25 of the 130 x 30 bitmap.
        m_control.SetPos(RECT{10, 5, 110, 25});
        m_control.SetBkImage(description);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // The screen DC is needed only as a template for the memory DC, so it is released at once.
        ReleaseDC(nullptr, screen);
        void* bits = nullptr;
        // The pixels are read as row-major with row 0 at the top, so pixel (x, y) is at index y *
        // kWidth + x.
        HBITMAP bitmap = CreateTopDownDib(kWidth, kHeight, &bits);
        HGDIOBJ old = SelectObject(dc, bitmap);
        const RECT all = {0, 0, kWidth, kHeight};
        // Pixels the image never touches read back as white.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        CPaintContext context{dc, all, &m_manager};
        m_control.DoPaint(context);
        // Makes GDI finish any drawing it has batched, so the bits are final before they are
        // copied.
        GdiFlush();
        const DWORD* pixels = static_cast<const DWORD*>(bits);
        // The pixels are copied out before the bitmap is deleted below.
        m_pixels.assign(pixels, pixels + kWidth * kHeight);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }

    // 0xRRGGBB of a pixel.
    DWORD At(int x, int y) const { return m_pixels[static_cast<size_t>(y * kWidth + x)] & 0xFFFFFF; }

private:
    CWindowManagerUI m_manager;
    CControlUI m_control;
    std::vector<DWORD> m_pixels;
};

const DWORD kBlue = 0x0000FF;
const DWORD kRed = 0xFF0000;
const DWORD kWhite = 0xFFFFFF;

// Each case lists three spans to check; all three spans are checked for every case.
struct ImageCase {
    const wchar_t* description;
    // Columns (x) of row y = 9 that must have the colour, each a half-open range.
    struct Span {
        int from;
        int to;
        DWORD colour;
    } spans[3];
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.description); }

class ImageDescriptions : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageDescriptions, DrawDestRelativeToTheControlClippedToItWithUnstretchedCorners)
{
    ASSERT_TRUE(RegisterSkinArchive());
    const ImageCase& c = GetParam();
    const CPaintedControl painted(c.description);
    for (const ImageCase::Span& span : c.spans) {
        for (int x = span.from; x < span.to; ++x) {
            // Row 9 lies inside the control (rows 5 to 24) and inside every dest band, which
            // covers rows 5 to 13.
            EXPECT_EQ(span.colour, painted.At(x, 9)) << "x=" << x;
        }
    }
}

// The control stands at x = 10..110, y = 5..25.
INSTANTIATE_TEST_SUITE_P(
    ProgressBar, ImageDescriptions,
    ::testing::Values(
        // Part way: the middle stretched, the 5-pixel cap kept, nothing beyond dest.
        ImageCase{L"file='test/bar.png' dest='0,0,40,9' corner='0,0,5,0'",
                  {{10, 45, kBlue}, {45, 50, kRed}, {50, 130, kWhite}}},
        // Wider than the control: clipped at its right edge, the cap falls outside.
        ImageCase{L"file='test/bar.png' dest='0,0,390,9' corner='0,0,5,0'",
                  {{10, 110, kBlue}, {110, 130, kWhite}, {0, 10, kWhite}}},
        // An attempt's start: as wide as the cap.
        ImageCase{L"file='test/bar.png' dest='0,0,5,9' corner='0,0,5,0'",
                  {{10, 15, kRed}, {15, 130, kWhite}, {0, 10, kWhite}}},
        // Narrower than the cap: the cap is squeezed into it.
        ImageCase{L"file='test/bar.png' dest='0,0,3,9' corner='0,0,5,0'",
                  {{10, 13, kRed}, {13, 130, kWhite}, {0, 10, kWhite}}},
        // A bare path covers the whole control.
        ImageCase{L"test/bar.png", {{12, 80, kBlue}, {90, 110, kRed}, {110, 130, kWhite}}}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return CaseName(info.param.description); });

TEST(ImageDescriptionsHeight, DestHeightIsKeptBelowTheImage)
{
    ASSERT_TRUE(RegisterSkinArchive());
    const CPaintedControl painted(L"file='test/bar.png' dest='0,0,40,9' corner='0,0,5,0'");
    // dest height 9 from the control's top at 5 fills rows 5 to 13; row 14 and row 4, above the
    // control, stay white.
    EXPECT_EQ(kBlue, painted.At(20, 5));
    EXPECT_EQ(kBlue, painted.At(20, 13));
    EXPECT_EQ(kWhite, painted.At(20, 14));
    EXPECT_EQ(kWhite, painted.At(20, 4));
}

}  // namespace

namespace {

// The bytes of this program's embedded skin archive.
std::pair<const void*, DWORD> EmbeddedArchive()
{
    const HINSTANCE module = CWindowManagerUI::GetResourceModule();
    // A missing resource leaves found null; the pair then returns null and 0 instead of failing.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(102), L"ZIPRES");
    HGLOBAL data = found ? LoadResource(module, found) : nullptr;
    return {data ? LockResource(data) : nullptr, found ? SizeofResource(module, found) : 0};
}

} // namespace

TEST(SkinArchive, EncryptedEntriesOpenOnlyWithTheirPassword)
{
    const auto archive = EmbeddedArchive();
    ASSERT_NE(nullptr, archive.first);
    std::string bytes;

    // A wrong password still lets the archive be set; it fails only when an entry is read.
    ASSERT_TRUE(CWindowManagerUI::SetSkinArchiveFromMemory(archive.first, archive.second, "wrong pw"));
    EXPECT_FALSE(CWindowManagerUI::ReadSkinEntry(L"bk/child_wnd_bk.png", bytes));
    // A failed read leaves the output string empty.
    EXPECT_TRUE(bytes.empty());

    ASSERT_TRUE(CWindowManagerUI::SetSkinArchiveFromMemory(archive.first, archive.second, VEMO_SKIN_PASSWORD));
    // The backslash form of the same entry path opens too.
    ASSERT_TRUE(CWindowManagerUI::ReadSkinEntry(L"bk\\child_wnd_bk.png", bytes));
    // The entry starts with the PNG file signature, which shows that its bytes came out decrypted.
    EXPECT_EQ(std::string("\x89PNG", 4), bytes.substr(0, 4));
    EXPECT_FALSE(CWindowManagerUI::ReadSkinEntry(L"bk/no_such_picture.png", bytes));
}
