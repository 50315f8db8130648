// The publisher's public keys, checked before a build trusts them: a mistyped key, or one that
// is no point of the curve, matches no private key, so every installed copy would refuse every
// page for good.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane::publish {

// The setting as KELVANE_TRUSTED_KEYS spells it: keys separated by commas, no blanks. Nothing when
// every key is 128 upper-case hexadecimal digits forming a point of P-256; otherwise what is wrong
// with the first key that is not, naming it by its position from 1 ("key 2 is empty").
std::optional<std::string> FaultOfKeySetting(std::string_view setting);

}  // namespace kelvane::publish
