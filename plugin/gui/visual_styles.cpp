/*
 * Builds the activation context from the module's manifest resource once, lazily, and lets each
 * CommonControlsScope activate it around window creation. ReleaseCommonControlsContext drops the
 * context and clears the tried flag, so a later scope would build it again.
 */
#include "plugin/gui/visual_styles.h"

#include <commctrl.h>

#include "common/unique_handle.h"
#include "plugin/gui/plugin_module.h"

namespace kelvane {
namespace {

constexpr WORD kIsolationManifestId = 2;

UniqueActivationContext g_context;
bool g_contextTried = false;

// Created on first use, after the attach notification, where the loader lock forbids it.
HANDLE CommonControlsContext() noexcept {
    // Before the module is set nothing is attempted, so a later scope can still try. After one
    // attempt, even a failed one, there is no retry until the release.
    if (!g_contextTried && PluginModuleSet()) {
        g_contextTried = true;
        ACTCTXW request{};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.hModule = PluginModule();
        request.lpResourceName = MAKEINTRESOURCEW(kIsolationManifestId);
        g_context.reset(::CreateActCtxW(&request));
    }
    return g_context.get();
}

void RegisterCommonControlClasses() noexcept {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
}

}  // namespace

CommonControlsScope::CommonControlsScope() noexcept {
    const HANDLE context = CommonControlsContext();
    // CreateActCtxW reports failure as INVALID_HANDLE_VALUE. Only a successful activation sets
    // active_, which the destructor checks.
    if (context != INVALID_HANDLE_VALUE) active_ = ::ActivateActCtx(context, &cookie_) != FALSE;
    // The classes are registered whether or not the context was activated.
    RegisterCommonControlClasses();
}

CommonControlsScope::~CommonControlsScope() {
    if (active_) ::DeactivateActCtx(0, cookie_);
}

void ReleaseCommonControlsContext() noexcept {
    g_context.reset();
    g_contextTried = false;
}

}  // namespace kelvane
