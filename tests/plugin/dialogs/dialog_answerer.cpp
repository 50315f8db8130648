/*
 * Lets a test answer its own modal dialogs from a second thread. The constructor starts a thread
 * that polls for a visible dialog of this process with the caption. That thread records what the
 * dialog shows into seen_, then ticks the check box and presses the named button, presses the
 * first button, or sends a key. Meanwhile the test calls the blocking show function on its own
 * thread. Seen and the destructor join the thread, so seen_ is read only after the thread has
 * finished writing it.
 */
#include "tests/plugin/dialogs/dialog_answerer.h"

#include <cstdlib>

namespace kelvane::testing {
namespace {

// Only a bound against a dialog that never comes, not a measure of speed.
constexpr int kPollLimit = 3000;
// 3000 polls 20 ms apart give up after about a minute, or later if Sleep overruns.
constexpr DWORD kPollInterval = 20;

// GetWindowTextLengthW leaves out the terminator, hence the + 1. GetWindowTextW returns the count
// it copied, so the resize drops the terminator and any spare room.
std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Class names longer than 63 characters are cut short. The only name compared, Static, is far
// shorter.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

HWND FindVisibleDialog(const std::wstring& caption) {
    for (int i = 0; i < kPollLimit; ++i) {
        if (const HWND dialog = OwnVisibleDialog(caption)) return dialog;
        ::Sleep(kPollInterval);
    }
    return nullptr;
}

// GetMenuState returns -1 for an item the menu lacks. So a system menu without Close reads false,
// and so does a dialog with no system menu.
bool HasCloseItem(HWND dialog) {
    const HMENU menu = ::GetSystemMenu(dialog, FALSE);
    return menu && ::GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

// Compares doubled centres with the screen size, so the tolerance of 2 is one real pixel. Example:
// a 300-wide window at left 362 on a 1024-wide screen gives 362 + 662 - 1024 = 0.
bool IsCentredOnScreen(HWND dialog) {
    RECT r{};
    ::GetWindowRect(dialog, &r);
    const int dx = (r.left + r.right) - ::GetSystemMetrics(SM_CXSCREEN);
    const int dy = (r.top + r.bottom) - ::GetSystemMetrics(SM_CYSCREEN);
    return std::abs(dx) <= 2 && std::abs(dy) <= 2;
}

}  // namespace

// Walks top-level windows of the standard dialog class #32770 with this caption, each search
// resuming after the last match. It keeps the first one that belongs to this process and is
// visible.
HWND OwnVisibleDialog(const std::wstring& caption) {
    for (HWND dialog = ::FindWindowExW(nullptr, nullptr, L"#32770", caption.c_str()); dialog;
         dialog = ::FindWindowExW(nullptr, dialog, L"#32770", caption.c_str())) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(dialog, &process);
        if (process == ::GetCurrentProcessId() && ::IsWindowVisible(dialog)) return dialog;
    }
    return nullptr;
}

// thread_ is declared after caption_, action_ and seen_, so they are built before the thread
// starts using them.
DialogAnswerer::DialogAnswerer(std::wstring caption, DialogAction action)
    : caption_(std::move(caption)), action_(std::move(action)), thread_([this] { Answer(); }) {}

// A joinable std::thread calls std::terminate when destroyed. Joining here also keeps the thread
// from outliving the members it uses.
DialogAnswerer::~DialogAnswerer() {
    if (thread_.joinable()) thread_.join();
}

// After the join nothing else writes seen_, so it is read without a lock. Later calls skip the
// join.
const SeenDialog& DialogAnswerer::Seen() {
    if (thread_.joinable()) thread_.join();
    return seen_;
}

void DialogAnswerer::Answer() {
    const HWND dialog = FindVisibleDialog(caption_);
    if (!dialog) return;
    seen_.found = true;
    seen_.topmost = (::GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    seen_.closeInWindowMenu = HasCloseItem(dialog);
    seen_.centred = IsCentredOnScreen(dialog);

    // Children are taken in window order. An icon Static sets hasIcon, any other Static sets the
    // text (the last one wins), an auto check box is kept aside, and every other child counts as a
    // button.
    HWND checkBox = nullptr, pressed = nullptr, firstButton = nullptr;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
        const std::wstring text = TextOf(child);
        if (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0) {
            if ((style & SS_TYPEMASK) == SS_ICON)
                seen_.hasIcon = true;
            else
                seen_.text = text;
        } else if ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            checkBox = child;
            seen_.checkBox = text;
        } else {
            seen_.buttons.push_back(text);
            if (!firstButton) firstButton = child;
            if (text == action_.button) pressed = child;
        }
    }
    // The tick has to come before the press, because pressing a button ends the dialog.
    if (action_.tickCheckBox && checkBox) ::SendMessageW(checkBox, BM_CLICK, 0, 0);
    if (pressed) {
        ::SendMessageW(pressed, BM_CLICK, 0, 0);
    } else if (!action_.key) {
        if (firstButton) ::SendMessageW(firstButton, BM_CLICK, 0, 0);  // no such button: end the dialog anyway
    } else {
        // cbSize must be set before GetGUIThreadInfo. The keys are posted to the focused control,
        // or to the dialog when nothing has focus, so they pass through the dialog's message loop
        // like typed keys. 0xC0000000 sets the previous-state and transition bits that a key-up
        // carries.
        GUITHREADINFO gui{sizeof gui};
        ::GetGUIThreadInfo(::GetWindowThreadProcessId(dialog, nullptr), &gui);
        const HWND target = gui.hwndFocus ? gui.hwndFocus : dialog;
        ::PostMessageW(target, WM_KEYDOWN, action_.key, 0);
        ::PostMessageW(target, WM_KEYUP, action_.key, 0xC0000000);
    }
}

}  // namespace kelvane::testing
