// Where a redirect leads, kept free of Windows so that the rule is tested on its own. The
// connection follows redirects itself, so that each address it is sent to gets its own proxy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// Whether the status asks the client to go elsewhere (301, 302, 303, 307, 308).
bool IsRedirectStatus(unsigned status) noexcept;

// The address the Location text names, relative to the address that answered with it (a whole
// address, "//host/...", "/path", "?query" or a path beside the answering one), without its
// fragment. None for an empty Location, and for a step from https down to plain http, which
// would hand what the secure address was asked for to anyone on the way.
std::optional<std::wstring> RedirectTarget(std::wstring_view from, std::wstring_view location);

}  // namespace kelvane
