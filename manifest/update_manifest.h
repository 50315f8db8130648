// The update manifest: cut out of the manifest page, unscrambled, decoded and read into
// UpdateManifest, and the random choice of a download mirror. Plain text work, no Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct UpdateManifest {
    // Kept from one check to the next: a key missing from a later manifest leaves them as they are.
    std::wstring VerDef;     // number part of "ver=", a VersionNumber
    std::wstring MD5Def;     // digest text of the installer
    std::wstring B2MD5Def;   // digest text the installed host executable must have
    std::wstring B2EXERef;   // Referer of the chosen mirror
    std::wstring B2EXEURL;   // installer address on the chosen mirror
    std::wstring B2EXEName;  // installer file name; empty when the mirror's name is not usable

    // One check's values: ParseManifest starts them afresh.
    int32_t Count = 0;
    std::wstring ReadmeURL;
    std::wstring VerDisplay;
    std::wstring KelvaneVer = L"0";
    std::wstring DownloadPath;  // empty while no usable mirror is chosen
};

// The hidden block of a manifest page: the text after the white FONT start tag (and the one
// separating character after it) up to the end tag, trimmed; the whole page when there is no tag.
std::wstring ExtractManifestBlock(std::wstring_view page);

// Unscrambles a block with the key, decodes its Base64 and gives the manifest text with every
// line ended by CR LF. Never fails: junk decodes to junk.
std::wstring DecodeManifestBlock(std::wstring_view block, int key);

// ExtractManifestBlock, then DecodeManifestBlock.
std::wstring DecodeManifestPage(std::wstring_view page, int key);

// The value of the first occurrence of the key (its "=" included) anywhere in the manifest
// text, up to the next line feed, trimmed; nothing when the key does not occur.
std::optional<std::wstring> FindManifestValue(std::wstring_view manifestText, std::wstring_view key);

// True when any key the reader looks for occurs in the text: a page that decodes to none of them
// (compressed, UTF-16, an error page) holds no manifest at all.
bool HoldsManifestKeys(std::wstring_view manifestText);

// A manifest value that must be an integer; a ConversionError naming the key when it is not.
int32_t ManifestInteger(std::wstring_view key, std::wstring_view value);

// The mirror number that a uniformly random 32-bit draw gives: uniform over 0 to count, 0 for a
// negative count, exact for every count up to INT32_MAX.
int32_t DrawMirrorNumber(int32_t count, uint32_t draw);

// Chooses the mirror DrawMirrorNumber(Count, draw) and sets B2EXERef, B2EXEURL, B2EXEName and
// DownloadPath (appPath + B2EXEName) from its line; leaves all four as they are when the line is
// missing. A mirror whose file name is not usable (IsUsableInstallerFileName: not safe to save,
// or not a name the updater runs) gets an empty B2EXEName and DownloadPath, and a download
// attempt on it fails.
void PickMirror(std::wstring_view manifestText, uint32_t draw, std::wstring_view appPath, UpdateManifest& manifest);

// True when the chosen mirror names a file that may be saved and handed to the updater.
bool HasUsableMirror(const UpdateManifest& manifest);

// Reads the manifest text into the manifest in the order count, PickMirror, readme, md5, ver,
// b2md5, kelvanever. A "count=" that is no integer raises a ConversionError (fields read before
// it keep what they got). A "ver=" without any colon after it gives the rest of its line as
// VerDisplay and an empty VerDef.
void ParseManifest(std::wstring_view manifestText, uint32_t draw, std::wstring_view appPath, UpdateManifest& manifest);

// One mirror line as PickMirror would read it. The texts are views into the manifest text that
// was listed, which must outlive them.
struct MirrorLine {
    int32_t number = 0;
    std::wstring_view referer;
    std::wstring_view url;
    std::wstring_view name;  // empty when no usable installer file name
};

// Every mirror from 0 to count (to 0 for a negative count) whose line exists, in ascending
// order. One pass over the text, in time and memory linear in its length however many keys
// share a line and however large the count.
std::vector<MirrorLine> ListMirrors(std::wstring_view manifestText, int32_t count);

}  // namespace kelvane
