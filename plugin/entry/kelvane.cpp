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
#include "plugin/entry/plugin_info.h"
#include "plugin/entry/plugin_session.h"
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
std::unique_ptr<PluginSession> session;
std::uint32_t checkCommandId = 0;
std::uint32_t webCommandId = 0;

// Failures that reach an entry point go to the window's status text while there is one.
void ReportFailure(const std::wstring& message) noexcept {
    ::OutputDebugStringW((L"Kelvane: " + message + L"\n").c_str());
    if (!session || !session->Window().Handle()) return;
    try {
        session->Window().AppendStatusLine(message);
    } catch (...) {
    }
}

PluginSession& StartedSession() {
    if (!session) throw std::logic_error("the plug-in has not been started");
    return *session;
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
    session.reset();
    ReleaseCommonControlsContext();
    beckyApi.reset();
}

// At process exit the system tears everything down itself; touching windows then is unsafe,
// so the owners let go without destroying.
void AbandonAtProcessExit() noexcept {
    static_cast<void>(session.release());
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
    session.reset();
    std::wstring tempPath = TempPathBeside(GetModulePath());
    const std::wstring appPath = PrepareAppPath(tempPath);
    session = std::make_unique<PluginSession>(pluginModule, CheckFolders{appPath, std::move(tempPath)});
    if (session->Window().RemovesPastInstallers() && FolderExists(appPath)) RemovePastInstallers(appPath);
}

void WINAPI OnMenuCommand(HWND, int commandId) noexcept {
    Guarded([&] {
        RaiseInjectedFault(L"OnMenuCommand");
        if (commandId < 0) return;
        const auto id = static_cast<std::uint32_t>(commandId);
        if (id == webCommandId) {
            const HWND owner = session ? session->Window().ApplicationWindow() : nullptr;
            ::ShellExecuteW(owner, L"open", settings::kMakerPageUrl, nullptr, nullptr, SW_SHOW);
        }
        if (id == checkCommandId) StartedSession().RunCheckCommand();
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
        StartedSession().Exit();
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
        if (session) session->EveryMinute();
        return 0;
    });
}

int WINAPI BKC_OnPlugInSetup(HWND) {
    return Guarded(1, [] {
        RaiseInjectedFault(L"BKC_OnPlugInSetup");
        StartedSession().OpenSettings();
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
