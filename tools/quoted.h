// How the tool's messages show a value or a path the publisher gave: between double quotes, so
// that blanks at either end can be seen.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvane::publish {

inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
inline std::string Quoted(const std::string& text) { return Quoted(std::string_view(text)); }
inline std::string Quoted(const std::filesystem::path& path) { return Quoted(path.string()); }

}  // namespace kelvane::publish
