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

// Runs one action; false when it must be tried again at a later tick.
bool RunAction(HWND hostWindow, const Action& action) {
    const std::wstring& verb = Field(action, 0);
    const HMENU bar = ::GetMenu(hostWindow);
    if (verb == L"info") {
        CallOnPlugInInfo();
    } else if (verb == L"start") {
        CallOnStart();
    } else if (verb == L"exit") {
        CallOnExit();
    } else if (verb == L"minute") {
        CallOnEveryMinute();
    } else if (verb == L"setup") {
        CallOnPlugInSetup(hostWindow);
    } else if (verb == L"menuinit") {
        CallOnMenuInit(hostWindow, bar, IntegerField(action, 1, kMainMenuType));
        ::DrawMenuBar(hostWindow);
    } else if (verb == L"menu") {
        const int id = FindMenuCommand(bar, Field(action, 1));
        Report({L"menu", Field(action, 1), id < 0 ? L"missing" : std::to_wstring(id)});
        if (id >= 0) ::SendMessageW(hostWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    } else if (verb == L"callback") {
        const auto& commands = RegisteredCommands();
        Report({L"callback", Field(action, 1), commands.empty() ? L"unregistered" : L"called"});
        if (!commands.empty()) {
            const PluginCallScope call;
            commands.back().callback(hostWindow, IntegerField(action, 1, 0));
        }
    } else if (verb == L"dump") {
        ReportToolsMenu(bar);
        ReportRegistrations();
        ReportThreadWindows(hostWindow);
    } else if (verb == L"await") {
        return FindThreadWindow(Field(action, 1), false) != nullptr;
    } else if (verb == L"dialog") {
        const HWND dialog = FindThreadWindow(Field(action, 1), true);
        return dialog && AnswerDialog(dialog, Field(action, 2), Field(action, 3) == L"tick");
    } else if (verb == L"click" || verb == L"settext") {
        const HWND control = ControlOfPluginWindows(hostWindow, IntegerField(action, 1, 0));
        if (!control) {
            Report({verb, Field(action, 1), L"missing"});
        } else if (verb == L"click") {
            ::PostMessageW(control, BM_CLICK, 0, 0);
        } else {
            ::SetWindowTextW(control, Field(action, 2).c_str());
        }
    } else if (verb == L"screenshot") {
        const HWND window = FindThreadWindow(Field(action, 1), false);
        Report({L"screenshot", Field(action, 2), window && SaveWindowPicture(window, Field(action, 2)) ? L"saved" : L"failed"});
    } else if (verb == L"wait") {
        resumeAt = ::GetTickCount64() + static_cast<ULONGLONG>(IntegerField(action, 1, 0));
    } else if (verb == L"close") {
        ::PostMessageW(hostWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (!verb.empty()) {
        Report({L"unknown", verb});
    }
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
