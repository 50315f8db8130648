/*
 * Turns each --mirror value into a Mirror of referer and address, and refuses values whose commas,
 * characters or addresses would be misread. It also checks that the installer's name is one that
 * every mirror serves. ParseMirrorOption splits the value at its single comma and tests both
 * halves through IsWebAddress, which uses AfterScheme to drop a web scheme before it looks for a
 * host. RefuseMirrorsNotServing compares each mirror's file name with the installer's name, both
 * widened from Latin-1.
 */
#include "tools/mirror_option.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/address_scheme.h"
#include "common/installer_file_name.h"
#include "common/latin1.h"
#include "manifest/update_manifest.h"
#include "tools/quoted.h"

namespace kelvane::publish {
namespace {

constexpr std::string_view kHowToGiveSeveral =
    "one --mirror is one mirror, REFERER,URL with exactly one comma (the referer may be empty: ,URL); for several mirrors "
    "repeat the option: --mirror REFERER,URL1 --mirror REFERER,URL2";

// Every refusal ends with kHowToGiveSeveral, so a publisher who packed several mirrors into one
// value learns to repeat the option.
[[noreturn]] void Refuse(std::string_view value, const std::string& fault) {
    throw std::runtime_error("--mirror " + Quoted(value) + " " + fault + ": " + std::string(kHowToGiveSeveral));
}

// Space and every byte below it are refused, and so is DEL; bytes above 0x7F pass.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }

std::string_view AfterScheme(std::string_view address) {
    const std::wstring wide = WidenLatin1(address);
    const std::wstring_view scheme = SchemeBeforeSlashes(wide);
    return IsWebScheme(scheme) ? address.substr(scheme.size() + 3) : std::string_view();
}

// http:// or https://, then a host: the part before any path, query or fragment, less any user
// and port.
bool IsWebAddress(std::string_view address) {
    const std::string_view rest = AfterScheme(address);
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' ends any user part, so "u:p@host" keeps "host".
    if (const size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    // A bracketed host keeps its colons. Otherwise the port is cut, so "host:8080" leaves "host"
    // and ":8080" leaves nothing.
    if (!host.starts_with('[')) host = host.substr(0, host.find(':'));
    return !host.empty();
}

}  // namespace

Mirror ParseMirrorOption(std::string_view value) {
    const auto commas = std::count(value.begin(), value.end(), ',');
    // "R,U1,R2,U2" holds 3 commas and is refused here instead of becoming one mirror whose address
    // holds the rest.
    if (commas != 1) Refuse(value, "holds " + std::to_string(commas) + " commas");
    if (std::any_of(value.begin(), value.end(), IsBlankOrControl)) Refuse(value, "holds a blank or a control character");
    const size_t comma = value.find(',');
    Mirror mirror{std::string(value.substr(0, comma)), std::string(value.substr(comma + 1))};
    if (!IsWebAddress(mirror.url)) Refuse(value, "has no http:// or https:// address with a host after its comma");
    if (!mirror.referer.empty() && !IsWebAddress(mirror.referer))
        Refuse(value, "has a referer that is neither empty nor an http:// or https:// address with a host");
    return mirror;
}

void RefuseMirrorsNotServing(std::string_view installerName, const std::vector<Mirror>& mirrors) {
    if (!IsUsableInstallerFileName(WidenLatin1(installerName)))
        throw std::runtime_error(
            "--installer " + Quoted(installerName) +
            ": the installer's file name must begin with \"bk\" and end in \".exe\" (bk270.exe, for instance), "
            "and be a plain file name: the plug-in downloads no other name, and the updater runs no other. "
            "Rename the file and the mirrors' copies");
    for (const Mirror& mirror : mirrors)
        if (MirrorFileName(WidenLatin1(mirror.url)) != WidenLatin1(installerName))
            throw std::runtime_error("--mirror address " + Quoted(mirror.url) + " does not end in \"/" +
                                     std::string(installerName) +
                                     "\", the --installer file's name: every mirror must serve that same file under that name");
}

}  // namespace kelvane::publish
