/*
 * Asks Windows for its version through GetVersionExW and reports whether the major version is
 * above 5, counting a failed query as not.
 */
#include "common/system_version.h"

#include <windows.h>

namespace kelvane {

bool IsVistaOrLater() noexcept {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL known = ::GetVersionExW(&info);
#pragma GCC diagnostic pop
    return known && info.dwMajorVersion > 5;
}

}  // namespace kelvane
