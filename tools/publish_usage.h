// What kelvane-publish and each of its commands take, as --help prints it.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::publish {

// The usage of the command, or of the whole tool for an empty or unknown name.
std::string UsageOf(std::string_view command);

}  // namespace kelvane::publish
