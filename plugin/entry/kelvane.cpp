// The library's spine: load and unload, and the entry points the host calls. Every entry point
// runs its body through Guarded, so no failure reaches the host.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "build_settings.h"
#include "common/boundary.h"
#include "common/code_page_text.h"
#include "common/existing_file.h"
#include "common/module_paths.h"
#include "plugin/check/data_folder_cleanup.h"
#include "plugin/check/shared_random.h"
#include "plugin/entry/anti_debugging.h"
#include "plugin/entry/becky_api.h"
#include "plugin/entry/injected_fault.h"
#include "plugin/entry/periodic_check.h"
#include "plugin/entry/plugin_info.h"
#include "plugin/entry/working_folders.h"
#include "plugin/gui/plugin_module.h"
#include "plugin/gui/visual_styles.h"
#include "plugin/window/form1.h"

namespace kelvane {
namespace {

constexpr int kMainMenuType = 0;
constexpr int kToolsMenuIndex = 5;
constexpr wchar_t kCheckCommandStatus[] = L"Becky!の最新版をチェックします。";
constexpr wchar_t kCheckCommandCaption[] = L"最新Verをチェックする...";
constexpr wchar_t kWebCommandStatus[] = L"RimArtsのWebを開きます。";
constexpr wchar_t kWebCommandCaption[] = L"RimArtsのWebを開く...";

HMODULE pluginModule = nullptr;
std::unique_ptr<TBeckyAPI> beckyApi;
std::unique_ptr<TForm1> Form1;
std::uint32_t checkCommandId = 0;
std::uint32_t webCommandId = 0;
std::int32_t minuteCounter = 0;

// Failures that reach an entry point go to the window's status text while there is one.
void ReportFailure(const std::wstring& message) noexcept {
    ::OutputDebugStringW((L"Kelvane: " + message + L"\n").c_str());
    if (!Form1 || !Form1->Handle()) return;
    try {
        Form1->AppendStatusLine(message);
    } catch (...) {
    }
}

TForm1& StartedForm() {
    if (!Form1) throw std::logic_error("the plug-in has not been started");
    return *Form1;
}

const TBeckyAPI& BoundHost() {
    if (!beckyApi || !beckyApi->IsBound()) throw std::logic_error("the plug-in is not bound to the host");
    return *beckyApi;
}

bool AttachLibrary(HMODULE module) {
    pluginModule = module;
    SetPluginModule(module);
    SetBoundaryReporter(ReportFailure);
    RaiseInjectedFault(L"DllMain");
    beckyApi = std::make_unique<TBeckyAPI>();
    if (beckyApi->InitAPI() && !DebuggerAttached()) return true;
    beckyApi.reset();
    return false;
}

// The host may free the library right after BKC_OnExit: the window, its hook and its classes
// go now, so that nothing left behind can lead into code that is about to vanish.
void DetachLibrary() noexcept {
    Form1.reset();
    ReleaseCommonControlsContext();
    beckyApi.reset();
}

// At process exit the system tears everything down itself; touching windows then is unsafe,
// so the owners let go without destroying.
void AbandonAtProcessExit() noexcept {
    static_cast<void>(Form1.release());
    static_cast<void>(beckyApi.release());
}

void WINAPI OnMenuCommand(HWND, int commandId) noexcept;

std::uint32_t RegisterMenuCommand(const wchar_t* statusText, HMENU menu, const wchar_t* caption) {
    const std::string hostText = ToCodePage(statusText, kShiftJisCodePage);
    const auto id = static_cast<std::uint32_t>(BoundHost().CallRegisterCommand(hostText.c_str(), kMainMenuType, OnMenuCommand));
    if (menu) ::AppendMenuW(menu, MF_STRING, id, caption);
    return id;
}

void StartPlugin() {
    SeedSharedRandom(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    Form1.reset();
    Form1 = std::make_unique<TForm1>(pluginModule);
    TForm1& form = *Form1;
    std::wstring tempPath = TempPathBeside(GetModulePath());
    const std::wstring appPath = PrepareAppPath(tempPath);
    form.SetWorkingFolders(std::move(tempPath), appPath);
    form.IniRead();  // its tick handler sets the interval's controls
    form.SetVersionCaption(std::wstring(L"Ver.") + settings::kPluginVersionText);
    minuteCounter = 0;
    if (form.RemovesPastInstallers() && FolderExists(appPath)) RemovePastInstallers(appPath);
}

// One check at a time: while one runs (its waits let the host call us meanwhile), the check
// command and the setup command only bring its window up.
void RunCheckCommand(TForm1& form) {
    const bool startsCheck = !form.CheckRunning();
    if (startsCheck) {
        form.ResetCheckOrigin();
        form.ShowStageDisplay(true);
    }
    form.Show();
    if (startsCheck) form.ClickCheck();
}

void WINAPI OnMenuCommand(HWND, int commandId) noexcept {
    Guarded([&] {
        RaiseInjectedFault(L"OnMenuCommand");
        if (commandId < 0) return;
        const auto id = static_cast<std::uint32_t>(commandId);
        if (id == webCommandId) {
            const HWND owner = Form1 ? Form1->ApplicationWindow() : nullptr;
            ::ShellExecuteW(owner, L"open", settings::kMakerPageUrl, nullptr, nullptr, SW_SHOW);
        }
        if (id == checkCommandId) RunCheckCommand(StartedForm());
    });
}

}  // namespace
}  // namespace kelvane

using namespace kelvane;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH: return Guarded(FALSE, [&] { return AttachLibrary(module) ? TRUE : FALSE; });
    case DLL_PROCESS_DETACH:
        if (reserved) {
            AbandonAtProcessExit();
        } else {
            DetachLibrary();
        }
        break;
    }
    return TRUE;
}

int WINAPI BKC_OnStart() {
    return Guarded(0, [] {
        RaiseInjectedFault(L"BKC_OnStart");
        StartPlugin();
        return 0;
    });
}

int WINAPI BKC_OnExit() {
    return Guarded(0, [] {
        RaiseInjectedFault(L"BKC_OnExit");
        // Called from inside another of our calls (a modal loop, a wait that handles messages),
        // the host frees the library while that code is still on the stack: it stays mapped, so
        // no detach tears the window object down under it and the stack returns into live code.
        if (ActiveEntryCalls() > 1) PinThisModule();
        TForm1& form = StartedForm();
        form.CancelCheck();
        form.Release();
        return 0;
    });
}

int WINAPI BKC_OnMenuInit(HWND, HMENU menu, int menuType) {
    return Guarded(0, [&] {
        RaiseInjectedFault(L"BKC_OnMenuInit");
        if (menuType != kMainMenuType) return 0;
        const HMENU tools = ::GetSubMenu(menu, kToolsMenuIndex);
        if (tools) ::AppendMenuW(tools, MF_SEPARATOR, 0, nullptr);
        checkCommandId = RegisterMenuCommand(kCheckCommandStatus, tools, kCheckCommandCaption);
        webCommandId = RegisterMenuCommand(kWebCommandStatus, tools, kWebCommandCaption);
        return 0;
    });
}

int WINAPI BKC_OnEveryMinute() {
    return Guarded(0, [] {
        RaiseInjectedFault(L"BKC_OnEveryMinute");
        if (Form1) OnEveryMinute(*Form1, minuteCounter);
        return 0;
    });
}

int WINAPI BKC_OnPlugInSetup(HWND) {
    return Guarded(1, [] {
        RaiseInjectedFault(L"BKC_OnPlugInSetup");
        TForm1& form = StartedForm();
        if (!form.CheckRunning()) {
            form.ResetCheckOrigin();
            form.ShowStageDisplay(false);
        }
        form.Show();
        return 1;
    });
}

int WINAPI BKC_OnPlugInInfo(char* record) {
    return Guarded(0, [&] {
        RaiseInjectedFault(L"BKC_OnPlugInInfo");
        FillPluginInfo(record);
        return 0;
    });
}

}  // extern "C"
