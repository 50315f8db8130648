// What the plug-in requires of a manifest's values before it acts on them, and so what the
// publishing tool refuses to publish: one rule for both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "manifest/update_manifest.h"

namespace kelvane {

// 32 hexadecimal digits in either case. (The installer's digest is still compared exactly, so a
// lower-case one never matches; the publishing tool also insists on upper case.)
bool IsDigestText(std::wstring_view text);

// An address the release-notes prompt may open: scheme http or https (any letter case), and no
// blank, double quote or control character anywhere in it.
bool IsOpenableWebAddress(std::wstring_view address);

// Checks a manifest that offers a newer host before anything is written or downloaded: "md5=" and
// "b2md5=" must be digest texts, and at least one mirror from 0 to Count must name a file the
// plug-in may save and the updater accepts. Nothing when the page may be acted on; otherwise one
// line for the status text that names the bad value (shown cut to a readable length).
std::optional<std::wstring> FindUnusablePageValue(const UpdateManifest& manifest, std::wstring_view manifestText);

}  // namespace kelvane
