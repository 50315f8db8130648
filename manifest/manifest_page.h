// The publishing side of the manifest: the manifest text from a release's facts, and the page
// that hides it, scrambled with the key, as white text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manifest/page_claims.h"

namespace kelvane::publish {

struct Mirror {
    std::string referer;
    std::string url;
};

struct Release {
    std::vector<Mirror> mirrors;  // numbered from 0; count is the highest number
    std::string readmeUrl;
    std::string installerDigest;  // digest text of the installer
    std::string installerSha256;  // its SHA-256 digest text, for a signed page only
    std::string versionDisplay;
    std::string versionNumber;  // VersionNumber text
    std::string hostDigest;     // digest text of the installed host executable
    std::string pluginVersion;  // newest plug-in version number
    PageClaims claims;          // what a signed page says of itself, for a signed page only
    std::string delegation;     // a signed page's "delegation=" line with its CR LF, or empty
};

// The manifest text, CR LF after every line, the keys in the order the reader needs: "md5="
// before "b2md5=", "ver=" before "kelvanever=".
std::string ComposeManifestText(const Release& release);

// The block: Base64 with "=" fill, the key subtracted from every character.
std::string ScrambleManifestBlock(std::string_view manifestText, int key);

// A small HTML page holding the block between the white FONT tags, a line break after the tag.
std::string WriteManifestPage(std::string_view manifestText, int key);

// True for a page WriteManifestPage could have written: its fixed text around one line of block.
// The publishing tool replaces no other file.
bool IsWrittenManifestPage(std::string_view page);

}  // namespace kelvane::publish
