// The update manifest: cut out of the manifest page, unscrambled, decoded and read into
// UpdateManifest, and the random choice of a download mirror. Plain text work, no Windows.
//
// The page format, as the publisher writes it (manifest_page.h) and the plug-in, the updater and
// the publisher's inspection read it:
//
// The page: an HTML page, one character per byte, hiding the block as white text: the start tag
//   <FONT COLOR="#FFFFFF">, one separating character skipped unread (the writer's line break),
//   the block, then </FONT>. The tags match in any letter case, blanks and quotes exactly; the
//   block is trimmed of blanks and control characters. Without the start tag the whole page is
//   the block, without the end tag the rest of the page, untrimmed.
// The block: the manifest text in Base64 (standard alphabet, "=" fill, one line) with the
//   scrambler key, one decimal digit (the build setting KELVANE_SCRAMBLER_KEY), subtracted from
//   every character code. Reading adds the key to every byte, modulo 256, and decodes leniently:
//   groups of four, a shorter last group dropped, a character outside the alphabet as zero bits.
// The text: the decoded bytes, one character each, as ASCII lines. CR LF, a lone CR and a lone LF
//   end a line, a NUL ends the text; once decoded, every line ends with CR LF, the last included.
//   A text holding none of "count=", "site", "readme=", "md5=" and "ver=" is no manifest.
//
// The lines every plug-in reads, "key=value". A key is found at its first occurrence anywhere,
// case-sensitively, even inside another line, and its value runs to the end of that line, trimmed
// of blanks and control characters. So "md5=" comes before "b2md5=", "ver=" before "kelvanever=",
// and no text before a key's line may hold that key (a mirror address's query included). A key
// missing leaves its field as the last check set it, or at its start value. In the writer's order:
//   count=       the highest mirror number, a decimal 32-bit integer; the mirrors are 0 to count
//                (0 alone when it is missing or negative). Not an integer: the check stops.
//   siteN=       mirror N, in decimal without a leading zero: the Referer the download sends, a
//                comma, the installer's address (no comma: no Referer, the whole value is the
//                address). The installer's file name follows the address's last "/"; only a plain
//                file name beginning with a lower-case "bk" and ending in ".exe" is downloaded.
//                The mirror is drawn at random from 0 to count, again after every failed download.
//   readme=      the release notes' address, opened on request only when it is http or https
//                without blanks, quotes and control characters.
//   md5=         the installer's MD5, 32 upper-case hexadecimal digits (compared exactly).
//   ver=         the newest host: the version shown to the user, a colon, its VersionNumber
//                (02700000 for 2, 70, 0, 0), compared as an integer with the installed host's,
//                the check stopping when it is no integer. The shown part runs to the first colon
//                after the key, wherever it is; with no colon after it, the rest of the line is
//                shown and the number is empty.
//   b2md5=       the MD5 the installed host executable must have once installed, upper case as
//                above, handed to the updater.
//   kelvanever=  the newest plug-in version number, a decimal integer ("0" when missing); one
//                higher than the plug-in's own sends the user to the plug-in's home page instead.
//
// The lines a signed page adds after those, each read only at the start of a line, so that
// readers without signatures read the page exactly as an unsigned one; none of their keys may
// stand anywhere in the lines above. A build without trusted keys ignores all six.
//   serial=      the signing time in seconds since 1970, 0 to 2^63 - 1: the plug-in refuses a page
//                with a lower serial than the highest one it has acted on.
//   product=     what the page is for, 1 to 40 of a-z, 0-9, "." and "-": the plug-in and the
//                updater refuse a page for another product than the build's KELVANE_PRODUCT.
//   expires=     "YYYY-MM-DDThh:mm:ssZ" in UTC: the plug-in and the updater refuse a signed page
//                without it, and the page once it has passed.
//   delegation=  optional: a trusted key vouching for the key that signed the page, "KEY,PRODUCT,
//                EXPIRES,SIGNATURE" (key_delegation.h); at the start of at most one line.
//   sha256=      the installer's SHA-256, 64 upper-case hexadecimal digits, which the installer
//                must then match as well as "md5="; the line before the last.
//   sig=         the last line: the ECDSA P-256 / SHA-256 signature, r then s, as 128 upper-case
//                hexadecimal digits.
// "serial=" and "product=" stand at the start of exactly one line each, "expires=" of at most
// one, "sha256=" and "sig=" of exactly one each. The signature covers the decoded text's bytes
// from its start up to and including the CR LF before "sig=": every line but its own. A signed
// text is therefore ASCII lines ended by CR LF without NUL, which decoding gives back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The keys of the lines above, "=" included, in the writer's order; a mirror's key is the prefix,
// its number and "=".
inline constexpr std::wstring_view kCountKey = L"count=";
inline constexpr std::wstring_view kMirrorKeyPrefix = L"site";
inline constexpr std::wstring_view kReadmeKey = L"readme=";
inline constexpr std::wstring_view kMd5Key = L"md5=";
inline constexpr std::wstring_view kVerKey = L"ver=";
inline constexpr std::wstring_view kB2Md5Key = L"b2md5=";
inline constexpr std::wstring_view kKelvaneVerKey = L"kelvanever=";
// The keys a signed page adds, in the same order.
inline constexpr std::wstring_view kSerialKey = L"serial=";
inline constexpr std::wstring_view kProductKey = L"product=";
inline constexpr std::wstring_view kExpiresKey = L"expires=";
inline constexpr std::wstring_view kDelegationKey = L"delegation=";
inline constexpr std::wstring_view kSha256Key = L"sha256=";
inline constexpr std::wstring_view kSignatureKey = L"sig=";

struct UpdateManifest {
    // Kept from one check to the next: a key missing from a later manifest leaves them as they are.
    std::wstring VerDef;    // number part of "ver=", a VersionNumber
    std::wstring MD5Def;    // digest text of the installer
    std::wstring B2MD5Def;  // digest text the installed host executable must have

    // One check's values: ParseManifest starts them afresh.
    int32_t Count = 0;
    std::wstring ReadmeURL;
    std::wstring VerDisplay;
    std::wstring KelvaneVer = L"0";
};

// The mirror a "siteN=" line names. A reader that keeps it from one pick to the next keeps the
// last mirror found when a later pick lands on a missing line.
struct ChosenMirror {
    std::wstring B2EXERef;   // Referer the download sends
    std::wstring B2EXEURL;   // installer address
    std::wstring B2EXEName;  // installer file name; empty when the mirror's name is not usable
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

// Chooses the mirror DrawMirrorNumber(count, draw) and sets the mirror from its line; false,
// leaving the mirror as it is, when the line is missing. A mirror whose file name is not usable
// (IsUsableInstallerFileName: not safe to save, or not a name the updater runs) gets an empty
// B2EXEName, and a download attempt on it fails.
bool PickMirror(std::wstring_view manifestText, int32_t count, uint32_t draw, ChosenMirror& mirror);

// Reads the manifest text into the manifest in the order count, readme, md5, ver, b2md5,
// kelvanever; the mirror is the reader's to pick (PickMirror), from the count read here. A
// "count=" that is no integer raises a ConversionError (fields read before it keep what they
// got). A "ver=" without any colon after it gives the rest of its line as VerDisplay and an
// empty VerDef.
void ParseManifest(std::wstring_view manifestText, UpdateManifest& manifest);

// One mirror line as PickMirror would read it. The texts are views into the manifest text that
// was listed, which must outlive them.
struct MirrorLine {
    int32_t number = 0;
    std::wstring_view referer;
    std::wstring_view url;
    std::wstring_view name;  // empty when no usable installer file name
};

// The file name of a mirror's address, usable or not: what follows its last "/" (the whole
// address without one). A name longer than kMaxFileNameLength, which no rule accepts, may come
// back cut at its start.
std::wstring_view MirrorFileName(std::wstring_view url);

// Every mirror from 0 to count (to 0 for a negative count) whose line exists, in ascending
// order. One pass over the text, in time and memory linear in its length however many keys
// share a line and however large the count.
std::vector<MirrorLine> ListMirrors(std::wstring_view manifestText, int32_t count);

}  // namespace kelvane
