/*
 * Holds the module given at attach time in one global. PluginModule falls back to the process's
 * executable until it is set.
 */
#include "plugin/gui/plugin_module.h"

namespace kelvane {
namespace {

HMODULE g_module = nullptr;

}  // namespace

void SetPluginModule(HMODULE module) noexcept { g_module = module; }

HMODULE PluginModule() noexcept { return g_module ? g_module : ::GetModuleHandleW(nullptr); }

bool PluginModuleSet() noexcept { return g_module != nullptr; }

}  // namespace kelvane
