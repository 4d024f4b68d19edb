/*
 * Drives CTrayIcon against a recording notification area and checks what it sends and what it
 * leaves in its record. FakeNotificationArea makes a topmost window of the notification area
 * class. Its window procedure appends each WM_COPYDATA it gets, with the NIM_ code, the owner
 * window and the record bytes, to the vector of the one live instance. The TrayIconTest fixture
 * first checks that this window is the one the shell finds, then makes a message-only owner
 * window. Each test compares the command sequence and the record byte for byte.
 */
#include "NotificationAreaWindows.h"
#include "TrayIcon.h"

#include "CaseName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Wine's shell hands each Shell_NotifyIconW call to the first top-level window of the class
// "Shell_TrayWnd" on the caller's desktop as a WM_COPYDATA message: wParam the icon's window, dwData
// the NIM_ code, the data a copy of the record. This stand-in is topmost, so it comes before the
// desktop's own notification area (explorer.exe's, which is not); the test prefix's desktop is kept
// for the whole run (desktop_keeper.exe), so no new one is made under the test. It records those
// calls; nothing reaches the real one while it is there.
class FakeNotificationArea {
public:
    // One received call: command is dwData (the NIM_ code), window is wParam, and record is a copy
    // of the data bytes.
    struct Call {
        ULONG_PTR command;
        HWND window;
        std::vector<BYTE> record;
    };

    // The error is read right after the failed CreateWindowExW so that WhyNotFirst can report it.
    // s_calls is set here because the static window procedure has no other way to reach this
    // instance.
    FakeNotificationArea()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &FakeNotificationArea::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kNotificationAreaClass;
        RegisterClassW(&windowClass);
        m_window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kNotificationAreaClass, L"", WS_POPUP, 0, 0, 1,
                                   1, nullptr, nullptr, windowClass.hInstance, nullptr);
        m_error = m_window ? 0 : GetLastError();
        s_calls = &m_calls;
    }
    // s_calls is cleared before the window is destroyed, so no message that arrives during
    // teardown is written into a vector that is about to go away.
    ~FakeNotificationArea()
    {
        s_calls = nullptr;
        DestroyWindow(m_window);
        UnregisterClassW(kNotificationAreaClass, GetModuleHandleW(nullptr));
    }
    // Copying is deleted because s_calls points at this object's own m_calls.
    FakeNotificationArea(const FakeNotificationArea&) = delete;
    FakeNotificationArea& operator=(const FakeNotificationArea&) = delete;

    // Empty when the shell finds this stand-in first; otherwise what it finds instead.
    std::string WhyNotFirst() const
    {
        if (!m_window)
            return "it could not be made (error " + std::to_string(m_error) + ")";
        // The shell delivers to the first window of the class, so only the front entry decides.
        // The rest are listed only to explain a failure.
        const std::vector<NotificationAreaWindow> areas = NotificationAreaWindows();
        if (!areas.empty() && areas.front().window == m_window)
            return "";
        std::string seen;
        for (const auto& area : areas)
            seen += (seen.empty() ? "" : ", ") + Describe(area);
        return areas.empty() ? "no window of its class is on this thread's desktop"
                             : "the shell finds " + Describe(areas.front()) + " first (windows of the class in order: " +
                                   seen + ")";
    }
    const std::vector<Call>& Calls() const { return m_calls; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Other messages, and any WM_COPYDATA that arrives while no instance is live, go to the
        // default procedure.
        if (message == WM_COPYDATA && s_calls) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            const auto* bytes = static_cast<const BYTE*>(data->lpData);
            // The bytes are copied because lpData is valid only while WM_COPYDATA is being
            // handled.
            s_calls->push_back({data->dwData, reinterpret_cast<HWND>(wParam),
                                std::vector<BYTE>(bytes, bytes + data->cbData)});
            return TRUE;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Static because the window procedure has no this pointer; it points at the live instance's
    // m_calls or is null.
    static std::vector<Call>* s_calls;
    HWND m_window = nullptr;
    DWORD m_error = 0;
    std::vector<Call> m_calls;
};

std::vector<FakeNotificationArea::Call>* FakeNotificationArea::s_calls = nullptr;

// The record Add is to leave, every member it does not set zero.
NOTIFYICONDATAW ExpectedRecord(HWND window, HICON icon, const std::wstring& tip)
{
    // The record is zeroed first, so under the byte comparison every member not set below, and any
    // padding, must also be zero in the real record.
    NOTIFYICONDATAW record;
    ZeroMemory(&record, sizeof record);
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = 1000;
    record.uFlags = 7;
    record.uCallbackMessage = 2024;
    record.hIcon = icon;
    // The terminating nul is copied too. Callers pass tips of at most 127 characters, so the tip
    // fits szTip.
    std::memcpy(record.szTip, tip.c_str(), (tip.size() + 1) * sizeof(wchar_t));
    return record;
}

bool IsUnfilled(const NOTIFYICONDATAW& record)
{
    // Every byte is compared with zero, so setting any member, even just cbSize, makes the record
    // count as filled.
    NOTIFYICONDATAW zero;
    ZeroMemory(&zero, sizeof zero);
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

bool SameRecord(const NOTIFYICONDATAW& a, const NOTIFYICONDATAW& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

using Commands = std::vector<ULONG_PTR>;

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string notFirst = area_.WhyNotFirst();
        ASSERT_TRUE(notFirst.empty()) << "the stand-in notification area is not the one the shell finds: " << notFirst;
        // A message-only STATIC window is enough because it only serves as the icon's owner
        // handle, which the checks compare against the recorded wParam.
        window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window_);
    }
    void TearDown() override
    {
        if (window_)
            DestroyWindow(window_);
    }

    Commands SentCommands() const
    {
        Commands commands;
        for (const auto& call : area_.Calls())
            commands.push_back(call.command);
        return commands;
    }

    FakeNotificationArea area_;
    HWND window_ = nullptr;
};

TEST_F(TrayIconTest, ConstructionRegistersTaskbarCreatedAndLoadsIconGroup101)
{
    CTrayIcon tray;
    EXPECT_EQ(RegisterWindowMessageW(L"TaskbarCreated"), tray.m_uTaskbarCreatedMsg);
    // Registered window messages lie in the range 0xC000 through 0xFFFF.
    EXPECT_GE(tray.m_uTaskbarCreatedMsg, 0xC000u);
    ASSERT_NE(nullptr, tray.m_hIcon) << "the test program carries icon group 101";
    // LoadIconW returns the same shared handle for the same module and resource, so the two
    // handles can be compared directly.
    EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)), tray.m_hIcon);
}

TEST_F(TrayIconTest, ConstructionShowsNothingAndLeavesTheRecordUnfilled)
{
    CTrayIcon tray;
    EXPECT_TRUE(area_.Calls().empty());
    EXPECT_TRUE(IsUnfilled(tray.m_nid));
}

// "TaskbarCreated" can arrive before the wizard's first paint, and an unfilled record would still be
// taken by the shell as an icon of no window.
TEST_F(TrayIconTest, RestoreAndRemoveBeforeAddSendNothing)
{
    CTrayIcon tray;
    tray.Restore();
    tray.Remove();
    tray.Restore();
    EXPECT_TRUE(area_.Calls().empty());
    EXPECT_TRUE(IsUnfilled(tray.m_nid));
}

TEST_F(TrayIconTest, AddShowsTheIconOnceForItsWindow)
{
    CTrayIcon tray;
    tray.Add(L"Lurin加速器卸载向导", window_);
    ASSERT_EQ((Commands{NIM_ADD}), SentCommands());
    EXPECT_EQ(window_, area_.Calls()[0].window);
}

// Restore sends NIM_ADD again with exactly the bytes Add sent: one Add and two Restores give three
// NIM_ADD calls. m_nid stays as Add left it.
TEST_F(TrayIconTest, RestoreShowsTheSameRecordAgainAndLeavesItAsItWas)
{
    CTrayIcon tray;
    tray.Add(L"Lurin加速器卸载向导", window_);
    const NOTIFYICONDATAW added = tray.m_nid;
    tray.Restore();
    tray.Restore();

    ASSERT_EQ((Commands{NIM_ADD, NIM_ADD, NIM_ADD}), SentCommands());
    EXPECT_EQ(window_, area_.Calls()[1].window);
    EXPECT_EQ(area_.Calls()[0].record, area_.Calls()[1].record);
    EXPECT_EQ(area_.Calls()[0].record, area_.Calls()[2].record);
    EXPECT_TRUE(SameRecord(added, tray.m_nid));
}

TEST_F(TrayIconTest, RemoveTakesTheIconAwayAndThenNothingMoreIsSent)
{
    CTrayIcon tray;
    tray.Add(L"Lurin加速器卸载向导", window_);
    const NOTIFYICONDATAW added = tray.m_nid;
    tray.Remove();
    ASSERT_EQ((Commands{NIM_ADD, NIM_DELETE}), SentCommands());
    EXPECT_EQ(window_, area_.Calls()[1].window);
    // Remove keeps the record, yet after it Restore and Remove send nothing, so CTrayIcon tracks
    // whether the icon is shown apart from the record itself.
    EXPECT_TRUE(SameRecord(added, tray.m_nid));

    tray.Restore();
    tray.Remove();
    EXPECT_EQ((Commands{NIM_ADD, NIM_DELETE}), SentCommands());
}

TEST_F(TrayIconTest, AddAfterRemoveShowsTheIconAgainAndRestoreFollowsIt)
{
    CTrayIcon tray;
    tray.Add(L"first", window_);
    tray.Remove();
    tray.Add(L"second", window_);
    tray.Restore();
    EXPECT_EQ((Commands{NIM_ADD, NIM_DELETE, NIM_ADD, NIM_ADD}), SentCommands());
    // The record after the second Add holds only the new tip, with every other member as
    // ExpectedRecord builds it.
    EXPECT_TRUE(SameRecord(ExpectedRecord(window_, tray.m_hIcon, L"second"), tray.m_nid));
}

// The full record of Windows Vista and later, as each build lays it out.
struct RecordSizeCase {
    const char* build;
    size_t pointerSize;
    DWORD bytes;
};

void PrintTo(const RecordSizeCase& c, std::ostream* os) { *os << c.build; }

class TrayIconRecordSize : public TrayIconTest, public ::testing::WithParamInterface<RecordSizeCase> {};

TEST_P(TrayIconRecordSize, AddAnnouncesTheFullRecord)
{
    // Each build runs only the row for its own pointer size and skips the other one, so a 64-bit
    // run checks 976 and a 32-bit run checks 956.
    if (sizeof(void*) != GetParam().pointerSize)
        GTEST_SKIP() << "belongs to the " << GetParam().build << " build: NOTIFYICONDATAW of that program is "
                     << GetParam().bytes << " bytes";
    CTrayIcon tray;
    tray.Add(L"tip", window_);
    EXPECT_EQ(GetParam().bytes, tray.m_nid.cbSize);
}

INSTANTIATE_TEST_SUITE_P(Builds, TrayIconRecordSize,
                         ::testing::Values(RecordSizeCase{"32-bit", 4, 956}, RecordSizeCase{"64-bit", 8, 976}),
                         [](const ::testing::TestParamInfo<RecordSizeCase>& info) {
                             // The names come from pointer size alone because the build strings
                             // are not valid gtest identifiers.
                             return info.param.pointerSize == 4 ? std::string("Build32") : std::string("Build64");
                         });

struct TipCase {
    const char* name;
    std::wstring tip;
    std::wstring shown;
};

void PrintTo(const TipCase& c, std::ostream* os) { *os << c.name; }

class TrayIconTip : public TrayIconTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(TrayIconTip, AddFillsTheRecordWithTheTipThatFits)
{
    CTrayIcon tray;
    tray.Add(GetParam().tip, window_);
    EXPECT_TRUE(SameRecord(ExpectedRecord(window_, tray.m_hIcon, GetParam().shown), tray.m_nid));
    // Comparing with the szTip array reads only up to its first nul, so this checks the visible
    // tip, while SameRecord checks the bytes after it.
    EXPECT_EQ(GetParam().shown, tray.m_nid.szTip);
}

// 126 'a', then "bcd", then 300 'e', for 429 characters in all. The first 127 end in 'b' and the
// first 128 end in 'c'. A 128-character tip must therefore lose its 'c', since szTip's 128 slots
// must also hold the nul.
const std::wstring kLongTip = std::wstring(126, L'a') + L"bcd" + std::wstring(300, L'e');

INSTANTIATE_TEST_SUITE_P(
    Tips, TrayIconTip,
    ::testing::Values(TipCase{"WizardTitle", L"Lurin加速器卸载向导", L"Lurin加速器卸载向导"},
                      TipCase{"Empty", L"", L""},
                      TipCase{"Of127Characters", kLongTip.substr(0, 127), kLongTip.substr(0, 127)},
                      TipCase{"Of128Characters", kLongTip.substr(0, 128), kLongTip.substr(0, 127)},
                      TipCase{"Of429Characters", kLongTip, kLongTip.substr(0, 127)},
                      TipCase{"WithANulInside", std::wstring(L"ab\0cd", 5), L"ab"}),
    RowName{});

} // namespace
