// The prompt window of both programs, driven through real window messages from a thread timer of
// the caller while ShowMessageBoxEx runs its modal loop.
#include "MessageBoxEx.h"

#include "BuildSettings.h"
#include "SkinResource.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// The WM_CLOSE wParam the driver posts to every prompt once its deadline passes. Finished() then
// reports false, so a stuck test fails instead of hanging.
const int kGaveUp = 99;


// The client size a prompt is shown at. The layout tests compare the client rectangle against it.
struct PromptSize {
    int width;
    int height;
};

PromptSize SizeFor(EMsgBoxExVariant variant)
{
    // The updater prompt is 290 by 190. Every other variant is 335 by 255.
    return variant == MSGBOXEX_VARIANT_UPDATER ? PromptSize{290, 190} : PromptSize{335, 255};
}

// Steps run one per tick of a thread timer of the caller; a step returns false to be tried again
// at the next tick. Steps may open nested prompts: the ticks go on inside their loops. Everything
// ends after a bounded time: the driver then closes every prompt with kGaveUp.
class CPromptDriver {
public:
    using Step = std::function<bool()>;

    // The driver registers itself in s_current because the timer callback is static, so only one
    // driver may live at a time. A timer with no window fires through the thread's message loop,
    // so Tick runs inside the modal loop of whichever prompt is open.
    explicit CPromptDriver(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        s_current = this;
        m_deadline = GetTickCount() + 30000;
        m_timer = SetTimer(nullptr, 0, 15, Tick);
    }
    ~CPromptDriver()
    {
        // Killing the timer and clearing s_current makes any tick already queued return at once.
        KillTimer(nullptr, m_timer);
        s_current = nullptr;
    }

    // This is false after a timeout, even if every step had already run.
    bool Finished() const { return m_next >= m_steps.size() && !m_gaveUp; }
    int Ticks() const { return m_ticks; }
    // Lets a step that opens a nested prompt hand the following steps to the nested loop.
    void Advance() { ++m_next; }
    size_t NextIndex() const { return m_next; }

    // The newest prompt window of this thread that the driver has not seen yet, NULL when none.
    HWND NewPrompt()
    {
        // Every window it returns goes into m_seen, so the next call finds a different prompt, and
        // a nested prompt is told apart from the outer one.
        HWND found = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindNew, reinterpret_cast<LPARAM>(&found));
        if (found) {
            m_seen.insert(found);
        }
        return found;
    }

    static CPromptDriver* Current() { return s_current; }

private:
    // Matches the prompt's class name exactly, skips windows already seen and windows not yet
    // visible, and returns FALSE to stop the enumeration at the first match.
    static BOOL CALLBACK FindNew(HWND window, LPARAM param)
    {
        wchar_t cls[64] = L"";
        GetClassNameW(window, cls, 64);
        if (std::wstring(cls) == L"CMessageBoxExWnd" && !s_current->m_seen.count(window) && IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(param) = window;
            return FALSE;
        }
        return TRUE;
    }

    // Posts the close to every prompt of the thread, nested ones too, and returns TRUE so the
    // enumeration goes on.
    static BOOL CALLBACK CloseAll(HWND window, LPARAM)
    {
        wchar_t cls[64] = L"";
        GetClassNameW(window, cls, 64);
        if (std::wstring(cls) == L"CMessageBoxExWnd") {
            PostMessageW(window, WM_CLOSE, kGaveUp, 0);
        }
        return TRUE;
    }

    // Runs the current step once per tick. A step that opens a nested prompt does not return until
    // that prompt closes, and meanwhile Tick keeps firing inside the nested loop. m_running marks
    // that step's index, so it is skipped there rather than entered again.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        CPromptDriver* self = s_current;
        if (!self) {
            return;
        }
        ++self->m_ticks;
        // After the deadline each tick posts the close again, and no further step runs.
        if (GetTickCount() > self->m_deadline) {
            self->m_gaveUp = true;
            EnumThreadWindows(GetCurrentThreadId(), CloseAll, 0);
            return;
        }
        const size_t index = self->m_next;
        if (index >= self->m_steps.size() || self->m_running.count(index)) {
            return;
        }
        self->m_running.insert(index);
        // The step is called through a copy, so any state a step keeps across ticks has to be
        // shared between its copies (see StillOpenAfter).
        const Step step = self->m_steps[index];
        const bool done = step();
        self->m_running.erase(index);
        // The index moves on only if the step did not move it itself. Example: ShowNested at index
        // 1 calls Advance (m_next becomes 2), the nested loop runs steps 2 to 4, and m_next is 5
        // on return, so it is not raised a second time.
        if (done && self->m_next == index) {
            ++self->m_next;
        }
    }

    // The one live driver, read by the static callbacks.
    static CPromptDriver* s_current;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    // Indexes of steps whose call has not yet returned, which holds more than one index only while
    // prompts nest.
    std::set<size_t> m_running;
    std::set<HWND> m_seen;
    // Compared with GetTickCount in Tick: 30 s after construction.
    DWORD m_deadline = 0;
    UINT_PTR m_timer = 0;
    // Counts every tick, including those after all the steps are done.
    int m_ticks = 0;
    bool m_gaveUp = false;
};

CPromptDriver* CPromptDriver::s_current = nullptr;

// The prompt under test and its kit manager, found by the first step.
struct PromptUnderTest {
    // Both fields stay null until WaitForPrompt succeeds, so Find returns null before then.
    HWND window = nullptr;
    CWindowManagerUI* manager = nullptr;

    CControlUI* Find(const wchar_t* name) const { return manager ? manager->FindControlByName(name) : nullptr; }
    RECT Pos(const wchar_t* name) const
    {
        CControlUI* c = Find(name);
        // A missing control gives an all -1 rectangle, whose centre (-1, -1) lies outside the
        // client area.
        return c ? c->GetPos() : RECT{-1, -1, -1, -1};
    }
};

// Waits for a new prompt and lets it paint once, so "windowinit" has run.
CPromptDriver::Step WaitForPrompt(PromptUnderTest& prompt)
{
    // Returns false, and so is retried next tick, until an unseen visible prompt exists.
    // UpdateWindow paints it at once, and the step succeeds only once the kit manager is found for
    // the window. The lambda holds prompt by reference, so the PromptUnderTest must outlive the
    // driver.
    return [&prompt] {
        prompt.window = CPromptDriver::Current()->NewPrompt();
        if (!prompt.window) {
            return false;
        }
        UpdateWindow(prompt.window);
        prompt.manager = CWindowManagerUI::FromWindow(prompt.window);
        return prompt.manager != nullptr;
    };
}

// Integer midpoint: the rectangle 95,130,195,160 gives 145,145.
POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

// Posts the move, the press and the release in the order a real click produces, at client
// coordinates packed as MAKELPARAM(x, y).
void PostClick(HWND window, POINT pt)
{
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

CPromptDriver::Step ClickOn(PromptUnderTest& prompt, const wchar_t* name)
{
    // The control's position is read when the step runs, after the prompt has laid itself out, not
    // when the step is built. name must stay valid that long, as a string literal does.
    return [&prompt, name] {
        PostClick(prompt.window, Centre(prompt.Pos(name)));
        return true;
    };
}

CPromptDriver::Step Post(PromptUnderTest& prompt, UINT msg, WPARAM wParam)
{
    return [&prompt, msg, wParam] {
        // lParam is always 0 here, which fits the key, system-command and close messages the tests
        // post.
        PostMessageW(prompt.window, msg, wParam, 0);
        return true;
    };
}

// Lets some ticks pass (the prompt must still be open afterwards).
CPromptDriver::Step StillOpenAfter(PromptUnderTest& prompt, int ticks, bool& stillOpen)
{
    // The count lives in shared storage because Tick calls a copy of the step each time. A counter
    // held by value in the lambda would start again at zero on each tick.
    auto counter = std::make_shared<int>(0);
    return [&prompt, ticks, counter, &stillOpen] {
        // With ticks = 10, calls 1 to 9 return false and the 10th records the state, about 150 ms
        // at the 15 ms timer.
        if (++*counter < ticks) {
            return false;
        }
        stillOpen = IsWindow(prompt.window) != FALSE;
        return true;
    };
}

// Shows the prompt with a fixed title and message, at the size of the variant currently set, so a
// test must select its variant before calling.
int Show(HWND owner, int mode, const std::wstring& okText = L"确定", const std::wstring& cancelText = L"取消",
         bool showIcon = true)
{
    const PromptSize size = SizeFor(GetMessageBoxExVariant());
    return ShowMessageBoxEx(owner, L"更新提示", L"更新过程中关闭窗口可能会损坏文件！", showIcon, mode, okText, cancelText,
                            size.width, size.height);
}

class PromptTest : public ::testing::TestWithParam<EMsgBoxExVariant> {
protected:
    void SetUp() override
    {
        // The skin must be registered before any prompt is built. A failure here ends the test
        // before anything is shown.
        ASSERT_TRUE(RegisterSkinArchive());
        SetMessageBoxExVariant(GetParam());
    }
    // Restores the updater variant, which the suites that do not set a variant rely on.
    void TearDown() override { SetMessageBoxExVariant(MSGBOXEX_VARIANT_UPDATER); }
    bool Updater() const { return GetParam() == MSGBOXEX_VARIANT_UPDATER; }
};

std::string VariantName(const ::testing::TestParamInfo<EMsgBoxExVariant>& info)
{
    return info.param == MSGBOXEX_VARIANT_UPDATER ? "Updater" : "Uninstaller";
}

::testing::AssertionResult RectIs(const RECT& a, LONG l, LONG t, LONG r, LONG b)
{
    if (a.left == l && a.top == t && a.right == r && a.bottom == b) {
        return ::testing::AssertionSuccess();
    }
    // The message gives the actual rectangle, so a layout failure shows all four edges.
    return ::testing::AssertionFailure() << "got " << a.left << "," << a.top << "," << a.right << "," << a.bottom;
}

// ---- layout ----

TEST_P(PromptTest, MessageRowAndCloseButtonStandWhereTheSizesPutThem)
{
    PromptUnderTest prompt;
    RECT row = {};
    RECT close = {};
    RECT client = {};
    CPromptDriver driver({WaitForPrompt(prompt), [&] {
                              // The message row is taken as content_lab's parent.
                              row = prompt.Find(L"content_lab")->GetParent()->GetPos();
                              close = prompt.Pos(L"close_btn");
                              GetClientRect(prompt.window, &client);
                              return true;
                          },
                          Post(prompt, WM_KEYDOWN, VK_ESCAPE)});
    EXPECT_EQ(0, Show(nullptr, MSGBOXEX_OK_CANCEL));
    // Asserted before the comparisons, so a timed-out run does not compare rectangles that were
    // never filled.
    ASSERT_TRUE(driver.Finished());
    const PromptSize size = SizeFor(GetParam());
    EXPECT_TRUE(RectIs(client, 0, 0, size.width, size.height));
    if (Updater()) {
        EXPECT_EQ(90, row.bottom - row.top);
        // 290 - 280 leaves the updater's close button 10 px from the right edge and 10 px from the
        // top, while the other variant's sits 25 px from the right (335 - 310) and 20 px down.
        EXPECT_TRUE(RectIs(close, 260, 10, 280, 30));
    } else {
        EXPECT_EQ(145, row.bottom - row.top);
        EXPECT_TRUE(RectIs(close, 290, 20, 310, 40));
    }
}

TEST_P(PromptTest, IconColumnTakesOnePixelFromTheMessage)
{
    RECT withIcon = {};
    RECT withoutIcon = {};
    for (bool showIcon : {true, false}) {
        // Each pass builds its own prompt and driver, and the driver's destruction at the end of
        // the pass clears s_current before the next one.
        PromptUnderTest prompt;
        RECT& out = showIcon ? withIcon : withoutIcon;
        CPromptDriver driver({WaitForPrompt(prompt), [&] {
                                  out = prompt.Pos(L"content_lab");
                                  return true;
                              },
                              Post(prompt, WM_KEYDOWN, VK_ESCAPE)});
        EXPECT_EQ(0, Show(nullptr, MSGBOXEX_OK, L"确定", L"取消", showIcon));
        ASSERT_TRUE(driver.Finished());
    }
    // The left inset of the message when no icon is shown. The icon column moves the left edge by
    // exactly one pixel and leaves the right edge alone.
    const int inside = Updater() ? 15 : 25;
    EXPECT_EQ(inside, withoutIcon.left);
    EXPECT_EQ(withoutIcon.left + 1, withIcon.left);
    EXPECT_EQ(withoutIcon.right, withIcon.right);
}

struct ModeCase {
    int mode;
    // Whether the OK button should be visible in this mode.
    bool ok;
    // Whether the cancel button, and the mid_ctr gap between the buttons, should be visible.
    bool cancel;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << "mode " << c.mode; }

class PromptButtonModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PromptButtonModes, ShowTheButtonsOfTheModeCentred)
{
    ASSERT_TRUE(RegisterSkinArchive());
    const ModeCase c = GetParam();
    PromptUnderTest prompt;
    bool ok = false;
    bool cancel = false;
    bool gap = false;
    RECT okPos = {};
    RECT cancelPos = {};
    CPromptDriver driver({WaitForPrompt(prompt), [&] {
                              ok = prompt.Find(L"ok_btn")->IsVisible();
                              cancel = prompt.Find(L"cancel_btn")->IsVisible();
                              gap = prompt.Find(L"mid_ctr")->IsVisible();
                              okPos = prompt.Pos(L"ok_btn");
                              cancelPos = prompt.Pos(L"cancel_btn");
                              return true;
                          },
                          Post(prompt, WM_SYSCOMMAND, SC_CLOSE)});
    // This suite does not select a variant, so it runs with the updater variant the other suites
    // restore, hence the 290-pixel width behind the positions below.
    EXPECT_EQ(0, Show(nullptr, c.mode));
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(c.ok, ok);
    EXPECT_EQ(c.cancel, cancel);
    EXPECT_EQ(c.cancel, gap);
    if (c.ok && !c.cancel) {
        // A single 100-pixel button is centred in the 290-pixel width: 95 + 50 = 145 = 290 / 2.
        EXPECT_TRUE(RectIs(okPos, 95, 130, 195, 160));
    }
    if (c.cancel) {
        // Two 100-pixel buttons with a 20-pixel gap span 35 to 255, whose midpoint is again 145.
        EXPECT_TRUE(RectIs(okPos, 35, 130, 135, 160));
        EXPECT_TRUE(RectIs(cancelPos, 155, 130, 255, 160));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PromptButtonModes,
                         ::testing::Values(ModeCase{0, false, false}, ModeCase{1, true, false},
                                           ModeCase{2, true, true}, ModeCase{3, false, false},
                                           ModeCase{-1, false, false}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return "Mode" + CaseName(info.param.mode);
                         });

// ---- results ----

struct ResultCase {
    // Also the suffix of the test name.
    const char* name;
    const wchar_t* control;  // clicked, or NULL
    UINT msg;                // posted instead
    WPARAM wParam;
    // The result Show must return for this way of closing.
    int expected;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class PromptResults : public ::testing::TestWithParam<std::tuple<EMsgBoxExVariant, ResultCase>> {};

TEST_P(PromptResults, NameHowThePromptWasClosed)
{
    ASSERT_TRUE(RegisterSkinArchive());
    // This suite is not a PromptTest, so it selects the variant itself and restores it below.
    SetMessageBoxExVariant(std::get<0>(GetParam()));
    const ResultCase c = std::get<1>(GetParam());
    PromptUnderTest prompt;
    CPromptDriver driver({WaitForPrompt(prompt),
                          c.control ? ClickOn(prompt, c.control) : Post(prompt, c.msg, c.wParam)});
    // The labels are the failure prompt's: the OK button says "取消"; the result names the button.
    const int result = Show(nullptr, MSGBOXEX_OK_CANCEL, L"取消", L"确定");
    // The variant is restored before the assertions, because a failed ASSERT returns at once and
    // would otherwise leave the uninstaller variant for later tests.
    SetMessageBoxExVariant(MSGBOXEX_VARIANT_UPDATER);
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(c.expected, result);
    // The prompt window must be destroyed by the time Show returns.
    EXPECT_FALSE(IsWindow(prompt.window));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PromptResults,
    ::testing::Combine(::testing::Values(MSGBOXEX_VARIANT_UPDATER, MSGBOXEX_VARIANT_UNINSTALLER),
                       ::testing::Values(ResultCase{"CloseButton", L"close_btn", 0, 0, MSGBOXEX_RESULT_CLOSE},
                                         ResultCase{"Ok", L"ok_btn", 0, 0, MSGBOXEX_RESULT_OK},
                                         ResultCase{"Cancel", L"cancel_btn", 0, 0, MSGBOXEX_RESULT_CANCEL},
                                         ResultCase{"Esc", nullptr, WM_KEYDOWN, VK_ESCAPE, MSGBOXEX_RESULT_CLOSE},
                                         ResultCase{"SysClose", nullptr, WM_SYSCOMMAND, SC_CLOSE,
                                                    MSGBOXEX_RESULT_CLOSE})),
    [](const ::testing::TestParamInfo<std::tuple<EMsgBoxExVariant, ResultCase>>& info) {
        // Joins variant and way, for example "UpdaterEsc".
        return std::string(std::get<0>(info.param) == MSGBOXEX_VARIANT_UPDATER ? "Updater" : "Uninstaller") +
               std::get<1>(info.param).name;
    });

// ---- the official-site link ----

// The test prefix opens http and https addresses with the echo stand-in, which appends the command
// line it was started with to the file VEMO_ECHO_FILE names: one line per address opened.
class COpenedAddresses {
public:
    COpenedAddresses()
    {
        // The file name carries the process id, so separate test processes do not share it. The
        // stale file is deleted first, and the variables are set in this process's environment,
        // which the processes it starts inherit.
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_file = std::wstring(temp) + L"vemo_opened_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        DeleteFileW(m_file.c_str());
        SetEnvironmentVariableW(L"VEMO_ECHO_FILE", m_file.c_str());
        SetEnvironmentVariableW(L"VEMO_ECHO_APPEND", L"1");
    }
    ~COpenedAddresses()
    {
        // Passing nullptr removes the variables rather than setting them empty.
        SetEnvironmentVariableW(L"VEMO_ECHO_FILE", nullptr);
        SetEnvironmentVariableW(L"VEMO_ECHO_APPEND", nullptr);
        DeleteFileW(m_file.c_str());
    }

    // The lines recorded once at least `expected` have arrived (at most waitMs), then after a
    // further settleMs in which a late second start would show.
    std::vector<std::string> Lines(size_t expected, DWORD waitMs, DWORD settleMs) const
    {
        // Polls every 50 ms until enough lines exist or waitMs passes, then always sleeps
        // settleMs. With expected = 0 the loop ends at once and only the settle wait remains.
        const DWORD start = GetTickCount();
        while (Read().size() < expected && GetTickCount() - start < waitMs) {
            Sleep(50);
        }
        Sleep(settleMs);
        return Read();
    }

private:
    std::vector<std::string> Read() const
    {
        std::vector<std::string> lines;
        // Read and write sharing lets the file be read while a writer still has it open. An absent
        // file counts as no lines.
        HANDLE file = CreateFileW(m_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return lines;
        }
        std::string bytes;
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
            bytes.append(chunk, got);
        }
        CloseHandle(file);
        // Only text ended by '\n' becomes a line, so a half-written last line is not counted yet.
        for (size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(bytes.substr(start, end - start));
        }
        return lines;
    }

    std::wstring m_file;
};

std::string Utf8(const std::wstring& text)
{
    // With length -1 the count includes the terminating null, so the string gets n - 1 bytes:
    // L"ab" gives n = 3 and 2 bytes. A failed conversion (n = 0) gives an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    }
    return out;
}

struct SiteCase {
    // The test name, also printed for a failing case.
    const char* name;
    EMsgBoxExVariant variant;
    const wchar_t* cancelText;
    // Whether clicking cancel should start exactly one address opening.
    bool opens;
};

void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.name; }

class PromptOfficialSite : public ::testing::TestWithParam<SiteCase> {
protected:
    void TearDown() override { SetMessageBoxExVariant(MSGBOXEX_VARIANT_UPDATER); }
};

TEST_P(PromptOfficialSite, CancelButtonOpensTheSiteOnceOnlyInTheUpdaterAndOnlyWhenItsLabelNamesIt)
{
    ASSERT_TRUE(RegisterSkinArchive());
    SetMessageBoxExVariant(GetParam().variant);
    COpenedAddresses opened;
    PromptUnderTest prompt;
    CPromptDriver driver({WaitForPrompt(prompt), ClickOn(prompt, L"cancel_btn")});
    // Both variants use the same pair of labels, and only the cancel label changes between cases.
    // The uninstaller case proves that the label alone does not open the site.
    EXPECT_EQ(MSGBOXEX_RESULT_CANCEL, Show(nullptr, MSGBOXEX_OK_CANCEL, L"取消", GetParam().cancelText));
    ASSERT_TRUE(driver.Finished());

    // Up to 60 s for the expected line, then 1.5 s more in which a second opening would show up.
    const std::vector<std::string> lines = opened.Lines(GetParam().opens ? 1 : 0, 60000, 1500);
    if (GetParam().opens) {
        ASSERT_EQ(1u, lines.size());
        // The lines are bytes, so the address is searched for in UTF-8, and with find because a
        // line holds the whole command line.
        EXPECT_NE(std::string::npos, lines[0].find(Utf8(VEMO_OFFICIAL_SITE_URL))) << lines[0];
    } else {
        EXPECT_TRUE(lines.empty()) << lines.size() << " opened, first: " << (lines.empty() ? "" : lines[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Labels, PromptOfficialSite,
                         ::testing::Values(SiteCase{"UpdaterOfficialSite", MSGBOXEX_VARIANT_UPDATER, L"前往官网", true},
                                           SiteCase{"UpdaterPlainCancel", MSGBOXEX_VARIANT_UPDATER, L"取消", false},
                                           SiteCase{"UninstallerOfficialSite", MSGBOXEX_VARIANT_UNINSTALLER,
                                                    L"前往官网", false}),
                         RowName{});

TEST_P(PromptTest, EnterAndSpacePressNoButton)
{
    PromptUnderTest prompt;
    bool stillOpen = false;
    // Enter and Space go in as key-downs, plus a lone Enter key-up, and none may close the prompt.
    // The final click on OK ends it, and the OK result shows the keys chose nothing first.
    CPromptDriver driver({WaitForPrompt(prompt), Post(prompt, WM_KEYDOWN, VK_RETURN), Post(prompt, WM_KEYDOWN, VK_SPACE),
                          Post(prompt, WM_KEYUP, VK_RETURN), StillOpenAfter(prompt, 10, stillOpen),
                          ClickOn(prompt, L"ok_btn")});
    EXPECT_EQ(MSGBOXEX_RESULT_OK, Show(nullptr, MSGBOXEX_OK_CANCEL));
    ASSERT_TRUE(driver.Finished());
    EXPECT_TRUE(stillOpen);
}

TEST_P(PromptTest, BlankBandAndTitleCloseNothing)
{
    PromptUnderTest prompt;
    bool stillOpen = false;
    CPromptDriver driver({WaitForPrompt(prompt),
                          [&] {
                              // 15 px above the bottom edge lies below the buttons, which end at y
                              // 160 in the updater layout, so the click lands on blank band.
                              PostClick(prompt.window, POINT{100, SizeFor(GetParam()).height - 15});
                              PostClick(prompt.window, Centre(prompt.Pos(L"title_lab")));
                              return true;
                          },
                          StillOpenAfter(prompt, 10, stillOpen), ClickOn(prompt, L"cancel_btn")});
    EXPECT_EQ(MSGBOXEX_RESULT_CANCEL, Show(nullptr, MSGBOXEX_OK_CANCEL));
    ASSERT_TRUE(driver.Finished());
    EXPECT_TRUE(stillOpen);
}

// ---- window text and styles ----

TEST_P(PromptTest, WindowTextAndStylesFollowTheProgram)
{
    PromptUnderTest prompt;
    wchar_t text[64] = L"";
    LONG_PTR style = 0;
    LONG_PTR exStyle = 0;
    CPromptDriver driver({WaitForPrompt(prompt), [&] {
                              GetWindowTextW(prompt.window, text, 64);
                              style = GetWindowLongPtrW(prompt.window, GWL_STYLE);
                              exStyle = GetWindowLongPtrW(prompt.window, GWL_EXSTYLE);
                              return true;
                          },
                          Post(prompt, WM_KEYDOWN, VK_ESCAPE)});
    Show(nullptr, MSGBOXEX_OK);
    ASSERT_TRUE(driver.Finished());
    // The updater takes the title passed to Show, while the other variant shows its own fixed text
    // whatever title is given.
    EXPECT_EQ(Updater() ? L"更新提示" : L"Lurin加速器卸载向导", std::wstring(text));
    EXPECT_EQ(0, style & WS_CAPTION);
    // Only the non-updater variant carries the tool-window style.
    EXPECT_EQ(Updater() ? 0 : WS_EX_TOOLWINDOW, exStyle & WS_EX_TOOLWINDOW);
}

// ---- hit tests ----

TEST_P(PromptTest, CaptionBandDragsExceptOverButtonsAndOutsideTheBand)
{
    PromptUnderTest prompt;
    struct Probe {
        POINT client;
        LRESULT expected;
    };
    // The caption band ends at y 50: y 49 still drags and y 50 is client. In the other variant a
    // margin narrower than 10 px on the left and at the top does not drag.
    const std::vector<Probe> probes =
        Updater() ? std::vector<Probe>{{{100, 20}, HTCAPTION},  // title label
                                       {{270, 20}, HTCLIENT},   // close button
                                       {{285, 5}, HTCAPTION},   // title row beside the close button
                                       {{100, 49}, HTCAPTION},  // top of the message row, still in the band
                                       {{100, 50}, HTCLIENT},   // the band's lower edge
                                       {{0, 0}, HTCAPTION},
                                       {{100, 145}, HTCLIENT}}  // ok button
                  : std::vector<Probe>{{{5, 5}, HTCLIENT},      // shadow margin
                                       {{100, 30}, HTCAPTION},  // title label
                                       {{300, 30}, HTCLIENT},   // close button
                                       {{100, 49}, HTCAPTION},
                                       {{100, 50}, HTCLIENT},
                                       {{9, 30}, HTCLIENT},     // shadow margin beside the title
                                       {{10, 30}, HTCAPTION}};
    std::vector<LRESULT> got;
    CPromptDriver driver({WaitForPrompt(prompt), [&] {
                              for (const Probe& p : probes) {
                                  // WM_NCHITTEST takes screen coordinates, hence the conversion.
                                  // SendMessage runs the hit test inside this step, while the
                                  // prompt is open.
                                  POINT screen = p.client;
                                  ClientToScreen(prompt.window, &screen);
                                  got.push_back(SendMessageW(prompt.window, WM_NCHITTEST, 0,
                                                             MAKELPARAM(screen.x, screen.y)));
                              }
                              return true;
                          },
                          Post(prompt, WM_KEYDOWN, VK_ESCAPE)});
    Show(nullptr, MSGBOXEX_OK_CANCEL);
    ASSERT_TRUE(driver.Finished());
    ASSERT_EQ(probes.size(), got.size());
    for (size_t i = 0; i < probes.size(); ++i) {
        EXPECT_EQ(probes[i].expected, got[i]) << "at " << probes[i].client.x << "," << probes[i].client.y;
    }
}

// ---- modal behaviour ----

class COwnerWnd : public CWindowWnd {
public:
    const wchar_t* GetClassNameToRegister() const override { return L"PromptTestOwner"; }
    // Counts WM_APP posts and ticks of timer 7, which can only grow if the prompt's modal loop
    // still dispatches the owner's messages.
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_APP) {
            ++posted;
            return 0;
        }
        if (msg == WM_TIMER && wParam == 7) {
            ++timerTicks;
            return 0;
        }
        return CWindowWnd::OnWindowMessage(msg, wParam, lParam);
    }
    ~COwnerWnd()
    {
        // Destroys the window only if it was created and still has a handle.
        if (GetWindowHandle()) {
            DestroyWindow(GetWindowHandle());
        }
    }
    int posted = 0;
    int timerTicks = 0;
};

TEST_P(PromptTest, OwnerIsDisabledWhileOpenAndFocusedAfter)
{
    COwnerWnd owner;
    ASSERT_NE(nullptr, owner.RegisterAndCreate(nullptr, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 50, 50, 500,
                                               400, nullptr));
    SetTimer(owner.GetWindowHandle(), 7, 20, nullptr);
    PromptUnderTest prompt;
    BOOL enabledWhileOpen = TRUE;
    HWND promptOwner = nullptr;
    int ticksBefore = 0;
    CPromptDriver driver({WaitForPrompt(prompt),
                          [&] {
                              enabledWhileOpen = IsWindowEnabled(owner.GetWindowHandle());
                              promptOwner = GetWindow(prompt.window, GW_OWNER);
                              ticksBefore = owner.timerTicks;
                              PostMessageW(owner.GetWindowHandle(), WM_APP, 0, 0);
                              return true;
                          },
                          [&] { return owner.posted > 0 && owner.timerTicks > ticksBefore + 2; },
                          ClickOn(prompt, L"ok_btn")});
    EXPECT_EQ(MSGBOXEX_RESULT_OK, Show(owner.GetWindowHandle(), MSGBOXEX_OK_CANCEL));
    // Stopped before the asserts, so an early return does not leave the timer running.
    KillTimer(owner.GetWindowHandle(), 7);
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(owner.GetWindowHandle(), promptOwner);
    EXPECT_FALSE(enabledWhileOpen);
    EXPECT_TRUE(IsWindowEnabled(owner.GetWindowHandle()));
    // Focus returns to the owner once the prompt closes.
    EXPECT_EQ(owner.GetWindowHandle(), GetFocus());
    // The message posted once is handled once, not dropped and not repeated.
    EXPECT_EQ(1, owner.posted);
}

TEST_P(PromptTest, WithoutOwnerNoWindowIsDisabled)
{
    COwnerWnd other;
    ASSERT_NE(nullptr, other.RegisterAndCreate(nullptr, L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 50, 50, 300,
                                               200, nullptr));
    PromptUnderTest prompt;
    BOOL enabled = FALSE;
    CPromptDriver driver({WaitForPrompt(prompt), [&] {
                              enabled = IsWindowEnabled(other.GetWindowHandle());
                              return true;
                          },
                          Post(prompt, WM_KEYDOWN, VK_ESCAPE)});
    EXPECT_EQ(0, Show(nullptr, MSGBOXEX_OK));
    ASSERT_TRUE(driver.Finished());
    // With no owner, Show disables no other window of the thread.
    EXPECT_TRUE(enabled);
}

// Opens a nested prompt (with owner) from inside the running one; the following steps run in its
// loop, and afterwards() runs once it has returned its result.
CPromptDriver::Step ShowNested(int& result, std::function<void()> afterwards = {}, HWND owner = nullptr)
{
    // Advance runs before Show, so the steps after this one run inside the nested prompt's loop
    // while this index stays marked as running. afterwards runs once the nested Show has returned,
    // and result is written by reference, so it must outlive the driver.
    return [&result, afterwards, owner] {
        CPromptDriver::Current()->Advance();
        result = Show(owner, MSGBOXEX_OK_CANCEL);
        if (afterwards) {
            afterwards();
        }
        return true;
    };
}

TEST_P(PromptTest, PromptsNestAndTheInnermostReturnsFirst)
{
    PromptUnderTest outer;
    PromptUnderTest inner;
    std::vector<std::string> order;
    int innerResult = -1;
    bool outerOpenAfterInner = false;
    CPromptDriver driver({WaitForPrompt(outer),
                          ShowNested(innerResult,
                                     [&] {
                                         order.push_back("inner");
                                         outerOpenAfterInner = IsWindow(outer.window) != FALSE;
                                     }),
                          WaitForPrompt(inner), ClickOn(inner, L"cancel_btn"),
                          [&] { return !IsWindow(inner.window); }, ClickOn(outer, L"ok_btn")});
    const int outerResult = Show(nullptr, MSGBOXEX_OK_CANCEL);
    order.push_back("outer");
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(MSGBOXEX_RESULT_CANCEL, innerResult);
    EXPECT_EQ(MSGBOXEX_RESULT_OK, outerResult);
    EXPECT_TRUE(outerOpenAfterInner);
    EXPECT_EQ((std::vector<std::string>{"inner", "outer"}), order);
}

TEST_P(PromptTest, NestedPromptOfTheSameOwnerLeavesItDisabledForTheOuterOne)
{
    COwnerWnd owner;
    ASSERT_NE(nullptr, owner.RegisterAndCreate(nullptr, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 50, 50, 500,
                                               400, nullptr));
    const HWND ownerWindow = owner.GetWindowHandle();
    PromptUnderTest outer;
    PromptUnderTest inner;
    int innerResult = -1;
    BOOL enabledBetween = TRUE;
    CPromptDriver driver({WaitForPrompt(outer),
                          ShowNested(innerResult, [&] { enabledBetween = IsWindowEnabled(ownerWindow); }, ownerWindow),
                          WaitForPrompt(inner), ClickOn(inner, L"ok_btn"), ClickOn(outer, L"cancel_btn")});
    EXPECT_EQ(MSGBOXEX_RESULT_CANCEL, Show(ownerWindow, MSGBOXEX_OK_CANCEL));
    ASSERT_TRUE(driver.Finished());
    EXPECT_EQ(MSGBOXEX_RESULT_OK, innerResult);
    // Read right after the inner prompt returned: the outer prompt still holds the shared owner
    // disabled.
    EXPECT_FALSE(enabledBetween);
    // Only after the outer prompt closes is the owner enabled again.
    EXPECT_TRUE(IsWindowEnabled(ownerWindow));
}

TEST_P(PromptTest, OuterPromptClosedWhileANestedOneIsOpenKeepsItsResult)
{
    PromptUnderTest outer;
    PromptUnderTest inner;
    int innerResult = -1;
    bool outerGoneFirst = false;
    CPromptDriver driver({WaitForPrompt(outer),
                          ShowNested(innerResult),
                          WaitForPrompt(inner), ClickOn(outer, L"ok_btn"),
                          [&] {
                              // The nested loop retrieves and dispatches the outer prompt's close.
                              outerGoneFirst = !IsWindow(outer.window) && IsWindow(inner.window);
                              // The step retries until the outer window is destroyed, and only
                              // then clicks the inner prompt's cancel button.
                              return !IsWindow(outer.window);
                          },
                          ClickOn(inner, L"cancel_btn")});
    const int outerResult = Show(nullptr, MSGBOXEX_OK_CANCEL);
    ASSERT_TRUE(driver.Finished());
    EXPECT_TRUE(outerGoneFirst);
    EXPECT_EQ(MSGBOXEX_RESULT_CANCEL, innerResult);
    // The outer Show returns only after the inner one, yet it still gives the OK chosen while the
    // inner prompt was open.
    EXPECT_EQ(MSGBOXEX_RESULT_OK, outerResult);
}

TEST_P(PromptTest, QuitEndsTheLoopRemovesThePromptAndIsPassedOn)
{
    PromptUnderTest prompt;
    CPromptDriver driver({WaitForPrompt(prompt), [] {
                              // The quit ends the modal loop. The prompt must be destroyed, CLOSE
                              // returned, and WM_QUIT posted again for the caller with code 42.
                              PostQuitMessage(42);
                              return true;
                          }});
    EXPECT_EQ(MSGBOXEX_RESULT_CLOSE, Show(nullptr, MSGBOXEX_OK));
    ASSERT_TRUE(driver.Finished());
    EXPECT_FALSE(IsWindow(prompt.window));
    MSG msg;
    // Removing the re-posted quit also keeps it from ending later tests' loops.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(42u, msg.wParam);
}

INSTANTIATE_TEST_SUITE_P(Programs, PromptTest,
                         ::testing::Values(MSGBOXEX_VARIANT_UPDATER, MSGBOXEX_VARIANT_UNINSTALLER), VariantName);

TEST(PromptWithoutWindow, ReturnsCloseAtOnce)
{
    // A width the system refuses is not needed: a destroyed owner makes creation fail.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The handle is invalid from here on, so ShowMessageBoxEx cannot create the prompt with it as
    // owner.
    DestroyWindow(gone);
    // Without a window there is no loop to run, and CLOSE comes back at once.
    EXPECT_EQ(MSGBOXEX_RESULT_CLOSE, ShowMessageBoxEx(gone, L"t", L"x", true, 2, L"a", L"b", 290, 190));
}

}  // namespace
