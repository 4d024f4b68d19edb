/*
 * Provides window-free text and number helpers for the update window. Release notes and status
 * dots are built by splitting text with SplitString, and the bar width and percentage scale a
 * download report's low 32 bits.
 */
#include "ProgressDisplay.h"

#include "TextConvert.h"

#include <cstdint>
#include <vector>

std::wstring BuildReleaseNotes(const std::wstring& content)
{
    std::wstring notes;
    std::vector<std::wstring> pieces;
    SplitString(content, pieces, L"<");
    for (const std::wstring& piece : pieces) {
        std::vector<std::wstring> parts;
        SplitString(piece, parts, L">");
        // Example: "<a>x<b>y" splits into "a>x" and "b>y", and each gives two parts, so the notes
        // are "x\r\ny\r\n".
        if (parts.size() == 2)
            notes += parts[1] + L"\r\n";
    }
    return notes;
}

std::wstring NextDotsText(const std::wstring& text)
{
    std::vector<std::wstring> pieces;
    SplitString(text, pieces, L".");
    const std::wstring before = pieces.empty() ? std::wstring() : pieces.front();
    // Tested longest first: a text holding five dots anywhere starts the run again.
    static const struct {
        const wchar_t* run;
        const wchar_t* next;
    } kSteps[] = {{L".....", L"."}, {L"....", L"....."}, {L"...", L"...."}, {L"..", L"..."}, {L".", L".."}};
    // Example: "Loading..." keeps "Loading" before the first dot; the first run found is "...", so
    // the result is "Loading....".
    for (const auto& step : kSteps) {
        if (text.find(step.run) != std::wstring::npos)
            return before + step.next;
    }
    return text;
}

namespace {

uint32_t Low32(INT_PTR value) { return static_cast<uint32_t>(static_cast<uintptr_t>(value)); }

}  // namespace

int ProgressBarWidth(INT_PTR received, INT_PTR expected)
{
    const uint64_t got = Low32(received);
    const uint64_t total = Low32(expected);
    if (got == 0 || total == 0)
        return 0;
    const uint64_t span = kBarFullWidth - kBarStartWidth;
    // Example: 500 of 1000 bytes gives 5 + 385 * 500 / 1000 = 197 pixels. Counts are limited to 32
    // bits, so the 64-bit product cannot overflow.
    const uint64_t width = kBarStartWidth + (got >= total ? span : span * got / total);
    return static_cast<int>(width);
}

int ProgressPercent(INT_PTR received, INT_PTR expected)
{
    const uint64_t got = Low32(received);
    const uint64_t total = Low32(expected);
    if (total == 0)
        return 0;
    return static_cast<int>(got >= total ? 100 : got * 100 / total);
}

std::wstring ProgressImage(int width)
{
    return FormatText(L"file='bk/unins_pro_bk.png' dest='0,0,%d,9' corner='0,0,5,0'", width);
}
