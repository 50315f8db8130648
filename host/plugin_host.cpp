/*
 * Loads each DLL of a folder into a shared list, looks up its six entry points by name, and calls
 * them on every plug-in in load order, reporting each call and its result. PluginCallScope raises
 * a counter around every call into plug-in code, so InsidePluginCall can tell the host that
 * plug-in code is on the stack. FreePlugins empties the list from the back.
 */
#include "host/plugin_host.h"

#include <cstring>
#include <string>

#include "common/unique_handle.h"
#include "host/host_report.h"

namespace kelvane::standin {
namespace {

std::vector<LoadedPlugin> plugins;
// A depth rather than a flag, so nested calls into plug-ins keep it above zero until the outermost
// one returns.
int pluginCallDepth = 0;

template <class Function>
void Resolve(HMODULE module, const char* name, Function& entry) {
    // An export the library lacks leaves the pointer null, which CallEach reports as "missing".
    entry = reinterpret_cast<Function>(::GetProcAddress(module, name));
}

PluginEntryPoints ResolveEntryPoints(HMODULE module) {
    PluginEntryPoints entries;
    Resolve(module, "BKC_OnStart", entries.OnStart);
    Resolve(module, "BKC_OnExit", entries.OnExit);
    Resolve(module, "BKC_OnMenuInit", entries.OnMenuInit);
    Resolve(module, "BKC_OnEveryMinute", entries.OnEveryMinute);
    Resolve(module, "BKC_OnPlugInSetup", entries.OnPlugInSetup);
    Resolve(module, "BKC_OnPlugInInfo", entries.OnPlugInInfo);
    return entries;
}

// Calls the entry point of every plug-in that has it and reports what it returned.
template <class Entry, class... Args>
void CallEach(const wchar_t* name, Entry PluginEntryPoints::*entry, Args... args) {
    for (const LoadedPlugin& plugin : plugins) {
        if (!(plugin.entries.*entry)) {
            Report({L"missing", plugin.fileName, name});
            continue;
        }
        const PluginCallScope call;
        const int result = (plugin.entries.*entry)(args...);
        Report({L"call", name, std::to_wstring(result)});
    }
}

constexpr std::size_t kInfoFieldOffsets[] = {0, 80, 160, 240};
constexpr std::size_t kInfoRecordSize = 1024;
constexpr char kUnwrittenByte = '\xCC';

}  // namespace

void LoadPlugins(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    const HANDLE first = ::FindFirstFileW((folder + L"\\*.dll").c_str(), &entry);
    if (first == INVALID_HANDLE_VALUE) {
        Report({L"plugins", L"none", folder});
        return;
    }
    const UniqueFind search(first);
    do {
        const std::wstring path = folder + L"\\" + entry.cFileName;
        UniqueModule module(::LoadLibraryW(path.c_str()));
        if (!module) {
            // GetLastError is read at once, before any other call can overwrite the loader's
            // error.
            Report({L"load", entry.cFileName, L"refused", std::to_wstring(::GetLastError())});
            continue;
        }
        Report({L"load", entry.cFileName, L"loaded"});
        const PluginEntryPoints entries = ResolveEntryPoints(module.get());
        plugins.push_back({entry.cFileName, std::move(module), entries});
    } while (::FindNextFileW(search.get(), &entry));
}

void CallOnStart() { CallEach(L"BKC_OnStart", &PluginEntryPoints::OnStart); }
void CallOnExit() { CallEach(L"BKC_OnExit", &PluginEntryPoints::OnExit); }
void CallOnMenuInit(HWND window, HMENU menu, int menuType) {
    CallEach(L"BKC_OnMenuInit", &PluginEntryPoints::OnMenuInit, window, menu, menuType);
}
void CallOnEveryMinute() { CallEach(L"BKC_OnEveryMinute", &PluginEntryPoints::OnEveryMinute); }
void CallOnPlugInSetup(HWND window) { CallEach(L"BKC_OnPlugInSetup", &PluginEntryPoints::OnPlugInSetup, window); }

void CallOnPlugInInfo() {
    for (const LoadedPlugin& plugin : plugins) {
        // Unlike CallEach, a plug-in without this entry point is skipped silently, with no
        // "missing" line.
        if (!plugin.entries.OnPlugInInfo) continue;
        // The record is prefilled so that bytes the plug-in did not write stay recognisable in the
        // hex report.
        std::string record(kInfoRecordSize, kUnwrittenByte);
        const PluginCallScope call;
        const int result = plugin.entries.OnPlugInInfo(record.data());
        Report({L"call", L"BKC_OnPlugInInfo", std::to_wstring(result)});
        for (const std::size_t offset : kInfoFieldOffsets) {
            const std::size_t end = record.find('\0', offset);
            // The field includes its zero: "abc" at offset 80, with its zero at 83, gives 83 - 80
            // + 1 = 4 bytes. With no zero from the offset to the end, the field is reported empty.
            const std::string_view field(record.data() + offset, end == std::string::npos ? 0 : end - offset + 1);
            Report({L"info", std::to_wstring(offset), HexBytes(field)});
        }
    }
}

PluginCallScope::PluginCallScope() noexcept { ++pluginCallDepth; }
PluginCallScope::~PluginCallScope() { --pluginCallDepth; }
bool InsidePluginCall() noexcept { return pluginCallDepth > 0; }

void FreePlugins() {
    while (!plugins.empty()) {
        // The library is freed while its entry is still in the list, so the report can name the
        // file before pop_back.
        plugins.back().module.reset();
        Report({L"unload", plugins.back().fileName});
        plugins.pop_back();
    }
}

}  // namespace kelvane::standin
