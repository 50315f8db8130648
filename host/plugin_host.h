// The plug-ins of the stand-in host: loaded from its plug-ins folder, driven through their six
// entry points as the real host drives them, freed when the host closes. Every call and its
// result goes into the report.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/unique_handle.h"

namespace kelvane::standin {

struct PluginEntryPoints {
    int(WINAPI* OnStart)() = nullptr;
    int(WINAPI* OnExit)() = nullptr;
    int(WINAPI* OnMenuInit)(HWND window, HMENU menu, int menuType) = nullptr;
    int(WINAPI* OnEveryMinute)() = nullptr;
    int(WINAPI* OnPlugInSetup)(HWND window) = nullptr;
    int(WINAPI* OnPlugInInfo)(char* record) = nullptr;
};

struct LoadedPlugin {
    std::wstring fileName;
    UniqueModule module;
    PluginEntryPoints entries;
};

// Loads every "*.dll" of the folder; a library that refuses to load is reported and left out.
void LoadPlugins(const std::wstring& folder);

// Each call is made on every loaded plug-in that exports the entry point.
void CallOnStart();
void CallOnExit();
void CallOnMenuInit(HWND window, HMENU menu, int menuType);
void CallOnEveryMinute();
void CallOnPlugInSetup(HWND window);
// Reports the bytes of each of the four fields, up to and including its terminating zero.
void CallOnPlugInInfo();

// Frees every library, last loaded first.
void FreePlugins();

// Marks a call into plug-in code, so that the host does not free a library whose code is still
// on the stack (a plug-in's modal loop or message pumping can deliver the close request).
class PluginCallScope {
public:
    PluginCallScope() noexcept;
    ~PluginCallScope();
    PluginCallScope(const PluginCallScope&) = delete;
    PluginCallScope& operator=(const PluginCallScope&) = delete;
};
bool InsidePluginCall() noexcept;

}  // namespace kelvane::standin
