// The mirrors of a release as the publisher gives them: one "--mirror REFERER,URL" per mirror.
// A list written in one option ("REF,URL1,REF2,URL2") would otherwise become a single mirror
// whose address holds the rest, signed as valid.
#pragma once

#include <string_view>
#include <vector>

#include "manifest/manifest_page.h"

namespace kelvane::publish {

// One --mirror value: exactly one comma, no blank or control character; the address an http://
// or https:// address with a host, the referer empty or such an address too. Throws
// std::runtime_error naming the value, what is wrong, and how several mirrors are given.
Mirror ParseMirrorOption(std::string_view value);

// Throws std::runtime_error unless the installer's file name is one the plug-in downloads and the
// updater runs (a plain name beginning with "bk" and ending in ".exe"), and every mirror's
// address ends in that same name.
void RefuseMirrorsNotServing(std::string_view installerName, const std::vector<Mirror>& mirrors);

}  // namespace kelvane::publish
