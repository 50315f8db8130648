// A stand-in for the mail client: a GUI program whose main window has the host's class name
// and which ends when sent the system close command, as the updater expects of the host. It
// is also a plug-in host: it exports the "BKA_" functions, loads the libraries of its plug-ins
// folder, calls their entry points as the real host does and reports what happens.
//
// Options:
//   --refuse-close          keep the main window open when asked to close
//   --close-after-ms N      close only N ms after being asked (a host that is slow to end)
//   --end-after-ms N        end the process only N ms after its window is gone (a host that is
//                           still writing its files)
//   --close-at-once         free the plug-ins on a close request even while their code is on the stack
//   --version-text TEXT     the text BKA_GetVersion reports (default: this build's)
//   --plugins FOLDER        where the plug-ins are (default: "PlugIns" beside the executable)
//   --no-tools-menu         a menu bar without the drop-down at index 5
//   --minute-ms N           period of BKC_OnEveryMinute (default one minute)
//   --script FILE           actions to run once started (host_script.h); default: the file that
//                           KELVANE_STANDIN_SCRIPT names, so that a host the updater restarts
//                           can be driven too
//   --report FILE           what happened, one line per event (host_report.h); default: the file
//                           that KELVANE_STANDIN_REPORT names
//   --watchdog-ms N         end the process after N ms whatever state it is in (tests)
//   --exit-when-idle        end at once, reporting "idle", the first time the message loop finds
//                           nothing to do (benchmarks: how long the host takes to start)
//
// The report's first line names the process that started this one ("parent", its process id and,
// while it still runs, its program file's name), so that the tests see who restarts the host.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string>
#include <string_view>
#include <utility>

#include "common/code_page_text.h"
#include "common/environment_variable.h"
#include "common/host_location.h"
#include "common/integer_text.h"
#include "common/unique_handle.h"
#include "host/host_exports.h"
#include "host/host_report.h"
#include "host/host_script.h"
#include "host/plugin_host.h"

namespace kelvane::standin {
namespace {

constexpr UINT_PTR kMinuteTimer = 1;
constexpr UINT_PTR kScriptTimer = 2;
constexpr UINT_PTR kWatchdogTimer = 3;
constexpr UINT_PTR kDeferredCloseTimer = 4;
constexpr UINT_PTR kSlowCloseTimer = 5;
constexpr UINT kDeferredCloseRetryMs = 50;
constexpr UINT kScriptTickMs = 20;
constexpr UINT kExitCodeWatchdog = 3;
constexpr UINT kExitCodeCrash = 4;
constexpr UINT kExitCodeIdle = 5;
// After the plug-ins are freed, the loop runs on a little, so that anything they left behind
// (a timer, a hook, a posted message) would lead into freed code now and not go unnoticed.
constexpr ULONGLONG kLingerAfterUnloadMs = 300;

struct Options {
    bool refuseClose = false;
    bool closeAtOnce = false;
    bool toolsMenu = true;
    bool exitWhenIdle = false;
    std::wstring versionText = STAND_IN_VERSION_TEXT;
    std::wstring pluginsFolder;
    std::wstring scriptPath;
    std::wstring reportPath;
    UINT minuteMs = 60 * 1000;
    UINT watchdogMs = 0;
    UINT closeAfterMs = 0;
    UINT endAfterMs = 0;
};

Options options;

std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\'));
}

UINT Milliseconds(std::wstring_view text, UINT fallback) {
    const auto value = ParseInt32(text);
    return value && *value > 0 ? static_cast<UINT>(*value) : fallback;
}

void ReadOptions() {
    options.scriptPath = EnvironmentVariable(L"KELVANE_STANDIN_SCRIPT");
    options.reportPath = EnvironmentVariable(L"KELVANE_STANDIN_REPORT");
    int count = 0;
    wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const UniqueLocalMemory argsOwner(args);
    options.pluginsFolder = ExecutableFolder() + L"\\PlugIns";
    for (int i = 1; args && i < count; ++i) {
        const std::wstring_view option(args[i]);
        const bool hasValue = i + 1 < count;
        if (option == L"--refuse-close") {
            options.refuseClose = true;
        } else if (option == L"--close-at-once") {
            options.closeAtOnce = true;
        } else if (option == L"--no-tools-menu") {
            options.toolsMenu = false;
        } else if (option == L"--exit-when-idle") {
            options.exitWhenIdle = true;
        } else if (hasValue && option == L"--version-text") {
            options.versionText = args[++i];
        } else if (hasValue && option == L"--plugins") {
            options.pluginsFolder = args[++i];
        } else if (hasValue && option == L"--script") {
            options.scriptPath = args[++i];
        } else if (hasValue && option == L"--report") {
            options.reportPath = args[++i];
        } else if (hasValue && option == L"--minute-ms") {
            options.minuteMs = Milliseconds(args[++i], options.minuteMs);
        } else if (hasValue && option == L"--close-after-ms") {
            options.closeAfterMs = Milliseconds(args[++i], 0);
        } else if (hasValue && option == L"--end-after-ms") {
            options.endAfterMs = Milliseconds(args[++i], 0);
        } else if (hasValue && option == L"--watchdog-ms") {
            options.watchdogMs = Milliseconds(args[++i], 0);
        }
    }
}

// The drop-downs of the real host's menu bar; plug-ins add their commands to the one at index 5.
HMENU CreateMainMenu() {
    static constexpr const wchar_t* kDropDowns[] = {L"ファイル(&F)",   L"編集(&E)",   L"表示(&V)",  L"メールボックス(&B)",
                                                    L"メッセージ(&M)", L"ツール(&T)", L"ヘルプ(&H)"};
    const HMENU bar = ::CreateMenu();
    for (const wchar_t* caption : kDropDowns) {
        if (!options.toolsMenu && std::wstring_view(caption) == L"ツール(&T)") break;
        const HMENU dropDown = ::CreatePopupMenu();
        ::AppendMenuW(dropDown, MF_STRING | MF_GRAYED, 0, L"(stand-in)");
        ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(dropDown), caption);
    }
    return bar;
}

void DispatchRegisteredCommand(HWND window, int id) {
    for (const RegisteredCommand& command : RegisteredCommands()) {
        if (command.id != id) continue;
        Report({L"dispatch", std::to_wstring(id)});
        const PluginCallScope call;
        command.callback(window, id);
        return;
    }
}

void ReportRegistration(const RegisteredCommand& command) {
    Report({L"register", std::to_wstring(command.id), std::to_wstring(command.menuType),
            ToWide(command.statusText, kShiftJisCodePage)});
}

// The host ends as the real one does: the plug-ins are told, then freed at once. A request that
// arrives while plug-in code is still on the stack waits until that code has returned, unless
// the host is to behave as the real one, which gives no such promise.
void CloseHost(HWND window) {
    if (InsidePluginCall() && !options.closeAtOnce) {
        ::SetTimer(window, kDeferredCloseTimer, kDeferredCloseRetryMs, nullptr);
        return;
    }
    ::KillTimer(window, kDeferredCloseTimer);
    CallOnExit();
    FreePlugins();
    ::DestroyWindow(window);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) != SC_CLOSE) break;
        Report({L"close asked"});
        if (options.refuseClose) return 0;
        break;
    case WM_CLOSE:
        if (options.refuseClose) return 0;
        if (options.closeAfterMs) {
            ::SetTimer(window, kSlowCloseTimer, options.closeAfterMs, nullptr);
        } else {
            CloseHost(window);
        }
        return 0;
    case WM_COMMAND: DispatchRegisteredCommand(window, LOWORD(wParam)); return 0;
    case WM_TIMER:
        if (wParam == kMinuteTimer) CallOnEveryMinute();
        if (wParam == kScriptTimer) RunScriptStep(window);
        if (wParam == kDeferredCloseTimer || wParam == kSlowCloseTimer) {
            ::KillTimer(window, kSlowCloseTimer);
            CloseHost(window);
        }
        if (wParam == kWatchdogTimer) {
            Report({L"watchdog"});
            ::ExitProcess(kExitCodeWatchdog);
        }
        return 0;
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A plug-in that crashes the host ends it at once, with no debugger or dialog waiting for
// somebody to answer: the tests and the demo see the crash in the report and the exit code.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    wchar_t code[16] = {};
    ::wsprintfW(code, L"%08X", exception->ExceptionRecord->ExceptionCode);
    Report({L"crash", code});
    ::TerminateProcess(::GetCurrentProcess(), kExitCodeCrash);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The start is over: nothing is queued, the windows are painted. Ends without calling the
// plug-ins again, so that what a start costs is not blurred by what an exit costs.
void EndIfIdle() {
    MSG message;
    if (!options.exitWhenIdle || ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
    Report({L"idle"});
    ::TerminateProcess(::GetCurrentProcess(), kExitCodeIdle);
}

// The parent's process id, and its program file's name if it still runs.
std::pair<DWORD, std::wstring> ParentProcess() {
    const UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    const auto find = [&](auto matches) {
        PROCESSENTRY32W entry{sizeof entry};
        for (bool more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
             more = ::Process32NextW(snapshot.get(), &entry))
            if (matches(entry)) return entry;
        return PROCESSENTRY32W{};
    };
    const DWORD self = ::GetCurrentProcessId();
    const DWORD parent = find([&](const PROCESSENTRY32W& entry) { return entry.th32ProcessID == self; }).th32ParentProcessID;
    const PROCESSENTRY32W parentEntry = find([&](const PROCESSENTRY32W& entry) { return entry.th32ProcessID == parent; });
    return {parent, parentEntry.szExeFile};
}

void ReportParent() {
    const auto [id, program] = ParentProcess();
    Report({L"parent", std::to_wstring(id), program});
}

void RunMessageLoop() {
    MSG message;
    for (;;) {
        EndIfIdle();
        if (::GetMessageW(&message, nullptr, 0, 0) <= 0) return;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void Linger() {
    const ULONGLONG end = ::GetTickCount64() + kLingerAfterUnloadMs;
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
    MSG message;
    while (::GetTickCount64() < end) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace
}  // namespace kelvane::standin

using namespace kelvane::standin;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    ::SetUnhandledExceptionFilter(EndOnCrash);
    ReadOptions();
    if (!options.reportPath.empty()) OpenReport(options.reportPath);
    ReportParent();
    SetHostVersionText(kelvane::ToCodePage(options.versionText, CP_ACP));
    SetRegistrationObserver(ReportRegistration);
    const bool scripted = !options.scriptPath.empty() && LoadScript(options.scriptPath);

    WNDCLASSEXW windowClass{sizeof windowClass};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    windowClass.lpszClassName = kelvane::kHostWindowClass;
    if (!::RegisterClassExW(&windowClass)) return 1;

    const HMENU menu = CreateMainMenu();
    HWND window = ::CreateWindowExW(0, kelvane::kHostWindowClass, L"Becky! Internet Mail (stand-in)", WS_OVERLAPPEDWINDOW, 40, 40,
                                    640, 480, nullptr, menu, instance, nullptr);
    if (!window) return 1;
    ::ShowWindow(window, show);

    LoadPlugins(options.pluginsFolder);
    CallOnPlugInInfo();
    CallOnStart();
    CallOnMenuInit(window, menu, 0);
    ::DrawMenuBar(window);

    ::SetTimer(window, kMinuteTimer, options.minuteMs, nullptr);
    if (scripted) ::SetTimer(window, kScriptTimer, kScriptTickMs, nullptr);
    if (options.watchdogMs) ::SetTimer(window, kWatchdogTimer, options.watchdogMs, nullptr);

    RunMessageLoop();
    Linger();
    ::Sleep(options.endAfterMs);
    Report({L"ended"});
    return 0;
}
