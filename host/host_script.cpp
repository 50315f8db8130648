#include "host/host_script.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "common/code_page_text.h"
#include "common/integer_text.h"
#include "host/host_exports.h"
#include "host/host_report.h"
#include "host/plugin_host.h"
#include "host/thread_windows.h"
#include "host/window_picture.h"

namespace kelvane::standin {
namespace {

using Action = std::vector<std::wstring>;

constexpr int kMainMenuType = 0;
constexpr int kToolsMenuIndex = 5;

std::vector<Action> script;
std::size_t nextAction = 0;
std::size_t announcedAction = static_cast<std::size_t>(-1);
ULONGLONG resumeAt = 0;

std::vector<std::wstring> SplitFields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    std::wstring::size_type start = 0;
    while (true) {
        const std::wstring::size_type tab = line.find(L'\t', start);
        fields.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
        if (tab == std::wstring::npos) return fields;
        start = tab + 1;
    }
}

const std::wstring& Field(const Action& action, std::size_t index) {
    static const std::wstring none;
    return index < action.size() ? action[index] : none;
}

int IntegerField(const Action& action, std::size_t index, int fallback) {
    return ParseInt32(std::wstring_view(Field(action, index))).value_or(fallback);
}

std::wstring MenuItemText(HMENU menu, int position) {
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(position), text, static_cast<int>(std::size(text)), MF_BYPOSITION);
    return text;
}

// The id of the item with the caption in any drop-down of the menu bar; -1 when there is none.
int FindMenuCommand(HMENU bar, const std::wstring& caption) {
    for (int dropDown = 0; dropDown < ::GetMenuItemCount(bar); ++dropDown) {
        const HMENU items = ::GetSubMenu(bar, dropDown);
        for (int position = 0; items && position < ::GetMenuItemCount(items); ++position) {
            if (MenuItemText(items, position) == caption) return static_cast<int>(::GetMenuItemID(items, position));
        }
    }
    return -1;
}

void ReportToolsMenu(HMENU bar) {
    const HMENU tools = ::GetSubMenu(bar, kToolsMenuIndex);
    if (!tools) {
        Report({L"menuitem", L"none"});
        return;
    }
    for (int position = 0; position < ::GetMenuItemCount(tools); ++position) {
        const UINT id = ::GetMenuItemID(tools, position);
        const bool separator = (::GetMenuState(tools, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR) != 0;
        Report({L"menuitem", std::to_wstring(position), separator ? L"separator" : std::to_wstring(id),
                MenuItemText(tools, position)});
    }
}

void ReportRegistrations() {
    for (const RegisteredCommand& command : RegisteredCommands()) {
        Report({L"registered", std::to_wstring(command.id), std::to_wstring(command.menuType),
                ToWide(command.statusText, kShiftJisCodePage)});
    }
}

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

HWND ControlOfPluginWindows(HWND hostWindow, int id) {
    for (HWND window = ::GetTopWindow(nullptr); window; window = ::GetNextWindow(window, GW_HWNDNEXT)) {
        if (window == hostWindow || ::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId()) continue;
        if (const HWND control = ::GetDlgItem(window, id)) return control;
        // Controls inside a group are children of the group.
        for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (const HWND nested = ::GetDlgItem(child, id)) return nested;
        }
    }
    return nullptr;
}

// Each action returns false when it must be tried again at a later tick.
using ActionHandler = bool (*)(HWND hostWindow, const Action& action);

bool ChooseMenuItem(HWND hostWindow, const Action& action) {
    const int id = FindMenuCommand(::GetMenu(hostWindow), Field(action, 1));
    Report({L"menu", Field(action, 1), id < 0 ? L"missing" : std::to_wstring(id)});
    if (id >= 0) ::SendMessageW(hostWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return true;
}

bool CallLastCallback(HWND hostWindow, const Action& action) {
    const auto& commands = RegisteredCommands();
    Report({L"callback", Field(action, 1), commands.empty() ? L"unregistered" : L"called"});
    if (!commands.empty()) {
        const PluginCallScope call;
        commands.back().callback(hostWindow, IntegerField(action, 1, 0));
    }
    return true;
}

bool DumpState(HWND hostWindow, const Action&) {
    ReportToolsMenu(::GetMenu(hostWindow));
    ReportRegistrations();
    ReportThreadWindows(hostWindow);
    return true;
}

bool AnswerWaitingDialog(HWND, const Action& action) {
    const HWND dialog = FindThreadWindow(Field(action, 1), true);
    return dialog && AnswerDialog(dialog, Field(action, 2), Field(action, 3) == L"tick");
}

// The control with the id in field 1, or null after reporting that there is none.
HWND NamedControl(HWND hostWindow, const Action& action) {
    const HWND control = ControlOfPluginWindows(hostWindow, IntegerField(action, 1, 0));
    if (!control) Report({Field(action, 0), Field(action, 1), L"missing"});
    return control;
}

// A window that has just opened may not show all its controls on the screen yet: the picture
// waits until it has nothing left to paint and then as long again as the screen takes to catch
// up, so that it shows what the user sees once the window has settled. A window that never
// settles (a control that keeps changing) is taken as it is after a while.
constexpr ULONGLONG kScreenCatchUpMs = 300;
constexpr ULONGLONG kLongestSettlingMs = 3000;

bool SaveScreenshot(HWND, const Action& action) {
    static HWND looking = nullptr;
    static ULONGLONG firstLook = 0, paintedSince = 0;
    const HWND window = FindAnyThreadWindow(Field(action, 1));
    const ULONGLONG now = ::GetTickCount64();
    if (window && window != looking) {
        looking = window;
        firstLook = now;
        paintedSince = 0;
    }
    if (window && now - firstLook < kLongestSettlingMs) {
        if (!HasNothingLeftToPaint(window))
            paintedSince = 0;
        else if (paintedSince == 0)
            paintedSince = now;
        if (paintedSince == 0 || now - paintedSince < kScreenCatchUpMs) return false;
    }
    looking = nullptr;
    const bool saved = window && SaveWindowPicture(window, Field(action, 2));
    Report({L"screenshot", Field(action, 2), saved ? L"saved" : L"failed"});
    return true;
}

// Actions that only call one of the plug-in's entry points, and always go on.
template <void (*call)()>
bool Calling(HWND, const Action&) {
    call();
    return true;
}

template <void (*call)(HWND)>
bool CallingWithWindow(HWND hostWindow, const Action&) {
    call(hostWindow);
    return true;
}

struct NamedAction {
    const wchar_t* verb;
    ActionHandler run;
};

constexpr NamedAction kActions[] = {
    {L"info", Calling<CallOnPlugInInfo>},
    {L"start", Calling<CallOnStart>},
    {L"exit", Calling<CallOnExit>},
    {L"minute", Calling<CallOnEveryMinute>},
    {L"setup", CallingWithWindow<CallOnPlugInSetup>},
    {L"menuinit",
     [](HWND hostWindow, const Action& action) {
         CallOnMenuInit(hostWindow, ::GetMenu(hostWindow), IntegerField(action, 1, kMainMenuType));
         ::DrawMenuBar(hostWindow);
         return true;
     }},
    {L"menu", ChooseMenuItem},
    {L"callback", CallLastCallback},
    {L"dump", DumpState},
    {L"await", [](HWND, const Action& action) { return FindThreadWindow(Field(action, 1), false) != nullptr; }},
    {L"awaitdialog", [](HWND, const Action& action) { return FindThreadWindow(Field(action, 1), true) != nullptr; }},
    {L"awaittext",
     [](HWND hostWindow, const Action& action) {
         const HWND control = ControlOfPluginWindows(hostWindow, IntegerField(action, 1, 0));
         return control && WindowText(control).find(Field(action, 2)) != std::wstring::npos;
     }},
    // Once every plug-in call has returned: whatever it started inside has ended.
    {L"settle", [](HWND, const Action&) { return !InsidePluginCall(); }},
    {L"dialog", AnswerWaitingDialog},
    {L"click",
     [](HWND hostWindow, const Action& action) {
         if (const HWND control = NamedControl(hostWindow, action)) ::PostMessageW(control, BM_CLICK, 0, 0);
         return true;
     }},
    {L"settext",
     [](HWND hostWindow, const Action& action) {
         if (const HWND control = NamedControl(hostWindow, action)) ::SetWindowTextW(control, Field(action, 2).c_str());
         return true;
     }},
    {L"screenshot", SaveScreenshot},
    {L"wait",
     [](HWND, const Action& action) {
         resumeAt = ::GetTickCount64() + static_cast<ULONGLONG>(IntegerField(action, 1, 0));
         return true;
     }},
    {L"close",
     [](HWND hostWindow, const Action&) {
         ::PostMessageW(hostWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
         return true;
     }},
};

bool RunAction(HWND hostWindow, const Action& action) {
    for (const NamedAction& named : kActions) {
        if (Field(action, 0) == named.verb) return named.run(hostWindow, action);
    }
    Report({L"unknown", Field(action, 0)});
    return true;
}

}  // namespace

bool LoadScript(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file) return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::wistringstream lines(ToWide(bytes.str(), CP_UTF8));
    for (std::wstring line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (!line.empty()) script.push_back(SplitFields(line));
    }
    return true;
}

void RunScriptStep(HWND hostWindow) {
    if (nextAction >= script.size() || ::GetTickCount64() < resumeAt) return;
    const Action& action = script[nextAction];
    if (announcedAction != nextAction) {
        announcedAction = nextAction;
        std::wstring line;
        for (const std::wstring& field : action) line += (line.empty() ? L"" : L" ") + field;
        Report({L"do", line});
    }
    // Advance first: the action may open a modal dialog whose loop runs the next steps. Actions
    // that wait open nothing, so taking the step back for them cannot undo a nested one.
    const std::size_t current = nextAction++;
    if (!RunAction(hostWindow, action)) nextAction = current;
}

}  // namespace kelvane::standin
