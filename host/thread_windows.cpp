/*
 * Walks the calling thread's top-level windows and the controls beneath them, so that it can
 * report them, find one by caption, or answer a dialog by pressing one of its buttons. Every walk
 * first collects the handles into a vector through CollectWindow, and then filters that copy by
 * class, text or visibility. ContentOf chooses what a control shows by its class: a progress bar's
 * position and upper limit, the plug-in's stage display read line by line with its own message, or
 * else the window text.
 */
#include "host/thread_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "host/host_report.h"
#include "plugin/window/install_label_message.h"

namespace kelvane::standin {
namespace {

constexpr wchar_t kDialogClass[] = L"#32770";

std::wstring ClassOf(HWND window) {
    // The zero fill leaves the string empty if GetClassNameW writes nothing, and a longer class
    // name is cut at 255 characters.
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

std::wstring TextOf(HWND window) {
    // One more than the length leaves room for the terminator GetWindowTextW writes. The resize
    // then keeps only the count it reports copying, so a text that shrank between the two calls,
    // or a failure returning 0, leaves no trailing zeros.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool IsShown(HWND window) { return (::GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

bool IsCheckBox(HWND window) {
    if (ClassOf(window) != L"Button") return false;
    // BS_TYPEMASK keeps only the button type, so push buttons and radio buttons of class "Button"
    // answer false.
    const auto type = ::GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM found) {
    // The LPARAM carries the caller's vector. Returning TRUE lets the enumeration go on through
    // every window.
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows(HWND except) {
    std::vector<HWND> windows;
    ::EnumThreadWindows(::GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
    // With nullptr nothing is removed, because enumerated handles are never null.
    std::erase(windows, except);
    return windows;
}

// EnumChildWindows descends through every level, so the list holds grandchildren too, in
// enumeration order.
std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> children;
    ::EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&children));
    return children;
}

const wchar_t* Flag(bool value) { return value ? L"1" : L"0"; }

// A progress bar as "position/maximum".
std::wstring ProgressOf(HWND bar) {
    // PBM_GETRANGE with FALSE returns the upper limit, so a bar at 30 in 0..100 reads "30/100".
    return std::to_wstring(::SendMessageW(bar, PBM_GETPOS, 0, 0)) + L"/" +
           std::to_wstring(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
}

// The plug-in's stage display, line by line as "style:mark" ("bold:current", "plain:none", ...).
std::wstring StageLinesOf(HWND display) {
    static constexpr const wchar_t* kStyles[] = {L"plain", L"bold"};
    static constexpr const wchar_t* kMarks[] = {L"none", L"current", L"finished"};
    std::wstring text;
    for (WPARAM line = 0;; ++line) {
        // The display answers a line index with that line's look, and with a negative value past
        // its last line, which ends the loop.
        const LRESULT look = ::SendMessageW(display, kelvane::kGetStageLineLook, line, 0);
        if (look < 0) return text;
        if (!text.empty()) text += L",";
        // Bit 0 picks the style and bits 8 to 15 pick the mark, clamped to the last mark. For
        // example, look 0x101 gives "bold:current", and a mark byte of 5 reads as "finished".
        text += std::wstring(kStyles[look & 1]) + L":" + kMarks[std::min<LRESULT>((look >> 8) & 0xFF, 2)];
    }
}

std::wstring ContentOf(HWND control) {
    const std::wstring className = ClassOf(control);
    if (className == PROGRESS_CLASSW) return ProgressOf(control);
    if (className == kelvane::kInstallLabelClassName) return StageLinesOf(control);
    return TextOf(control);
}

void ReportControl(HWND control) {
    // Only check boxes report a tick, as "1" for checked; the indeterminate state reads "0". Every
    // other control reports "-".
    const std::wstring tick = IsCheckBox(control) ? Flag(::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) : L"-";
    Report({L"control", std::to_wstring(::GetDlgCtrlID(control)), ClassOf(control), Flag(IsShown(control)),
            Flag(::IsWindowEnabled(control)), tick, ContentOf(control)});
}

HWND FindChildByText(HWND parent, const std::wstring& text) {
    for (const HWND child : Descendants(parent)) {
        // The first descendant in enumeration order whose text matches exactly, at any depth.
        if (TextOf(child) == text) return child;
    }
    return nullptr;
}

}  // namespace

void ReportThreadWindows(HWND hostWindow) {
    for (const HWND window : TopLevelWindows(hostWindow)) {
        // One "window" line comes before that window's "control" lines. The host window is left
        // out by TopLevelWindows.
        Report({L"window", ClassOf(window), Flag(IsShown(window)), TextOf(window)});
        for (const HWND control : Descendants(window)) ReportControl(control);
    }
}

HWND FindAnyThreadWindow(const std::wstring& caption) {
    // When a dialog and another window share the caption, the non-dialog is returned.
    if (const HWND window = FindThreadWindow(caption, false)) return window;
    return FindThreadWindow(caption, true);
}

HWND FindThreadWindow(const std::wstring& caption, bool dialog) {
    for (const HWND window : TopLevelWindows(nullptr)) {
        // With dialog false, every class except "#32770" matches; hidden windows never match.
        if (::IsWindowVisible(window) && TextOf(window) == caption && (ClassOf(window) == kDialogClass) == dialog) {
            return window;
        }
    }
    return nullptr;
}

bool AnswerDialog(HWND dialog, const std::wstring& buttonCaption, bool tickCheckBox) {
    const HWND button = FindChildByText(dialog, buttonCaption);
    if (!button) return false;
    std::wstring message;
    for (const HWND child : Descendants(dialog)) {
        // Static texts are joined in enumeration order with no separator between them.
        if (ClassOf(child) == L"Static") message += TextOf(child);
    }
    // The report is made before any box is ticked or the button pressed, so it shows the dialog as
    // it was found.
    Report({L"dialog", TextOf(dialog), message});
    if (tickCheckBox) {
        for (const HWND child : Descendants(dialog)) {
            // Every check box in the dialog is ticked, not just the first.
            if (IsCheckBox(child)) ::SendMessageW(child, BM_SETCHECK, BST_CHECKED, 0);
        }
    }
    ::PostMessageW(button, BM_CLICK, 0, 0);
    // The click is posted rather than sent, so the button acts later from the thread's message
    // loop, and true only means the button was found.
    return true;
}

}  // namespace kelvane::standin
