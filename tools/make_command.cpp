// make and resign: the page of a release, and a signed page signed again.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/latin1.h"
#include "manifest/page_claims.h"
#include "manifest/update_manifest.h"
#include "tools/delegation_file.h"
#include "tools/manifest_inspection.h"
#include "tools/manifest_signing.h"
#include "tools/mirror_option.h"
#include "tools/page_file.h"
#include "tools/page_signature.h"
#include "tools/program_version.h"
#include "tools/publish_commands.h"
#include "tools/publish_digest.h"
#include "tools/utc_days.h"

namespace kelvane::publish {
namespace {

namespace fs = std::filesystem;

// Lifetime in days of a signed page made without --expires-days. ExpiryOf hands it to ExpiryDaysOf
// as the fallback, and Resign uses the same default.
constexpr int kDefaultPageDays = 180;

// The text goes on the page as it was typed. Only an empty text or one holding a colon is refused:
// "2.70" passes and "2:70" throws.
std::string VersionDisplayOf(const Arguments& arguments) {
    const std::string text = arguments.Required("ver-display");
    if (text.empty() || text.find(':') != std::string::npos)
        throw std::runtime_error("--ver-display: '" + text +
                                 "' must be the version as users see it, not empty and without a colon (2.70, say)");
    return text;
}

// A number that disagrees with the new host's own stops every update or none: the plug-in
// compares it with the installed host's FileVersion.
void RefuseVersionTheHostDisagreesWith(const std::string& versionNumber, const fs::path& hostExe) {
    // An exe without a FileVersion only draws a warning and returns, so make goes on with a
    // --ver-number that nothing was compared with.
    const std::optional<std::string> own = FileVersionNumberOfFile(hostExe, "--host-exe");
    if (!own) {
        Warn("--host-exe " + hostExe.string() + " has no FileVersion in a version resource: --ver-number " + versionNumber +
             " could not be checked against it");
        return;
    }
    // The two texts must match exactly, so a number written in any other form than the exe's
    // FileVersion is refused as well.
    if (*own != versionNumber)
        throw std::runtime_error("--ver-number " + versionNumber + " disagrees with --host-exe " + hostExe.string() +
                                 ", whose FileVersion is " + *own + ": give --ver-number " + *own + " (or the right B2.exe)");
}

// This only warns and never throws, so a --kelvane-ver above this build's plug-in version still
// goes on the page as given.
std::string PluginVersionWarnedOf(const Arguments& arguments) {
    const std::string version = PluginVersionOf(arguments);
    if (std::stoi(version) > settings::kPluginVersionNumber)
        Warn("--kelvane-ver " + version + " is above this tool's plug-in version " +
             std::to_string(settings::kPluginVersionNumber) +
             ": every plug-in up to that version would send its users to the home page for a newer plug-in");
    return version;
}

// Any std::runtime_error from DigestOfFile comes back prefixed with the option, as in
// "--installer: ...", so the message names the file that failed. MD5 is used unless another
// algorithm is asked for.
std::string DigestOfOption(const Arguments& arguments, const char* option,
                           kelvane::DigestAlgorithm algorithm = kelvane::DigestAlgorithm::Md5) {
    const std::string path = arguments.Required(option);
    try {
        return DigestOfFile(path, algorithm);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("--") + option + ": " + e.what());
    }
}

// The mirrors are parsed first so that RefuseMirrorsNotServing can match them against the
// installer's file name before anything is hashed. The host version is checked against --host-exe
// before that exe is hashed. The host digest is the MD5 of --host-exe when it is given, else the
// text of --host-digest exactly as typed; Make has already refused both or neither.
Release ReleaseOf(const Arguments& arguments) {
    Release release;
    for (const std::string& mirror : arguments.options.at("mirror")) release.mirrors.push_back(ParseMirrorOption(mirror));
    const fs::path installer = arguments.Required("installer");
    RefuseMirrorsNotServing(installer.filename().string(), release.mirrors);
    release.installerDigest = DigestOfOption(arguments, "installer");
    release.versionDisplay = VersionDisplayOf(arguments);
    release.versionNumber = HostVersionNumberOf(arguments);
    release.readmeUrl = arguments.Required("readme");
    const auto hostExe = arguments.One("host-exe");
    if (hostExe) RefuseVersionTheHostDisagreesWith(release.versionNumber, *hostExe);
    release.hostDigest = hostExe ? DigestOfOption(arguments, "host-exe") : arguments.Required("host-digest");
    release.pluginVersion = PluginVersionWarnedOf(arguments);
    return release;
}

// The expiry is counted from the current time. With the default it is now + 180 × kDay.
UtcSeconds ExpiryOf(const Arguments& arguments) { return Now() + ExpiryDaysOf(arguments, kDefaultPageDays) * kDay; }

// The files make reads, which its page must never replace.
std::vector<InputFile> InputsOf(const Arguments& arguments) {
    std::vector<InputFile> inputs;
    // Only the options actually given go into the list, each under its option's name for messages.
    // With --installer and --sign alone it holds two entries.
    for (const char* option : {"installer", "host-exe", "sign", "delegation"})
        if (const auto path = arguments.One(option)) inputs.push_back({std::string("--") + option, *path});
    return inputs;
}

// The delegation line of --delegation, checked against the page it goes on; empty without.
std::string DelegationLineOf(const Arguments& arguments, const ManifestSigner& signer, const PageClaims& claims) {
    const auto file = arguments.One("delegation");
    // An empty line is what MakeManifestPage and ResignManifestText receive when no delegation
    // goes on the page.
    if (!file) return {};
    const KeyDelegation delegation = ReadDelegationFile(*file);
    // The delegation must name the signer's public half and the page's product, and hold from now
    // until the page expires. For a page with no expiry, the end of that span is now.
    RefuseUnfitDelegation(delegation, signer.PublicHalf(), claims.product, Now(), claims.expires.value_or(Now()));
    return DelegationLineText(delegation);
}

void RefuseUnlessSigningIsSaid(const Arguments& arguments) {
    // Exactly one of --sign and --unsigned is required. Options that only mean something under a
    // signature are refused without --sign rather than left off the page without a word.
    const bool sign = arguments.Has("sign"), unsignedSaid = arguments.Has("unsigned");
    if (sign && unsignedSaid) throw std::runtime_error("--sign and --unsigned contradict each other: give one");
    if (!sign && !unsignedSaid)
        throw std::runtime_error(
            "--sign is missing: releases built with keys (KELVANE_TRUSTED_KEYS) refuse an unsigned page. Give --sign KEYFILE, "
            "or --unsigned for a release built without keys");
    if (!sign && (arguments.Has("product") || arguments.Has("expires-days") || arguments.Has("delegation")))
        throw std::runtime_error("--product, --expires-days and --delegation go under the signature: give --sign too");
}

}  // namespace

// The key file is loaded before ReleaseOf, so a bad key fails before any file is hashed. Claims,
// SHA-256 and delegation are filled in only on the signed path. WritePageFile gets the input files
// so that --out cannot overwrite one of them.
int Make(const Arguments& arguments) {
    arguments.RequireAll({"out", "installer", "mirror", "ver-display", "ver-number", "readme", "kelvane-ver"});
    // Comparing the two Has results catches both "both given" and "neither given" in one test.
    if (arguments.Has("host-exe") == arguments.Has("host-digest"))
        throw std::runtime_error("give either --host-exe (the new B2.exe) or --host-digest (its MD5), not both nor neither");
    RefuseUnlessSigningIsSaid(arguments);
    const fs::path out = arguments.Required("out");
    const auto keyFile = arguments.One("sign");
    // For --unsigned the signer is null, and MakeManifestPage takes a null signer to mean an
    // unsigned page.
    const std::unique_ptr<ManifestSigner> signer = keyFile ? LoadManifestSigner(*keyFile, "--sign") : nullptr;
    Release release = ReleaseOf(arguments);
    if (signer) {
        // The installer's SHA-256 goes only under a signature; an unsigned page carries just its
        // MD5.
        release.installerSha256 = DigestOfOption(arguments, "installer", kelvane::DigestAlgorithm::Sha256);
        // The serial is the signing time, so that a page signed later always has a higher one.
        release.claims = {static_cast<uint64_t>(Now()),
                          WidenLatin1(arguments.One("product").value_or(NarrowLatin1(settings::kProduct))), ExpiryOf(arguments)};
        // This runs after the claims are set, because the delegation is checked against their
        // product and expiry.
        release.delegation = DelegationLineOf(arguments, *signer, release.claims);
    }
    WritePageFile(out, MakeManifestPage(release, ScramblerKeyOf(arguments), signer.get()), InputsOf(arguments));
    // The warning comes after the file has been written, as a reminder and not a refusal.
    if (!signer) Warn(out.string() + " is unsigned, as --unsigned says: only releases built without keys take it");
    return 0;
}

namespace {

// The claims of the page signed again: a higher serial, the same product, a new expiry.
PageClaims RenewedClaims(const std::wstring& manifestText, const Arguments& arguments) {
    // Pages without readable claims get the current time as serial and this build's product.
    // Otherwise the old product is kept.
    const std::optional<PageClaims> old = ReadPageClaims(manifestText);
    const auto now = static_cast<uint64_t>(Now());
    // The serial is the later of now and one above the old serial, so it rises even when the clock
    // is behind. With an old serial of 1000 and now at 900, the new serial is 1001.
    return {old ? std::max(now, old->serial + 1) : now, old ? old->product : std::wstring(settings::kProduct),
            ExpiryOf(arguments)};
}

// --delegation's line, else the page's own when it vouches for the signing key: a delegated key's
// page re-signed keeps what lets plug-ins take it.
std::string RenewedDelegationLine(const Arguments& arguments, const std::wstring& manifestText, const ManifestSigner& signer,
                                  const PageClaims& claims) {
    // When --delegation is given, it replaces whatever delegation line the page carries.
    if (arguments.Has("delegation")) return DelegationLineOf(arguments, signer, claims);
    const DelegationLine carried = ReadDelegationLine(manifestText);
    // A carried line that is absent, malformed or vouches for another key is dropped. Re-signing
    // with a different key therefore gives a page without a delegation.
    if (carried.form != DelegationForm::Present || carried.delegation.key != signer.PublicHalf()) return {};
    // The carried delegation is checked again against the renewed claims. One that ends before the
    // new expiry throws instead of being carried over.
    RefuseUnfitDelegation(carried.delegation, signer.PublicHalf(), claims.product, Now(), claims.expires.value_or(Now()));
    return DelegationLineText(carried.delegation);
}

}  // namespace

// The page is inspected and its signature checked before anything is renewed. The renewed page is
// then compared field by field with the old one, and its signature is read back, before it
// replaces the page (or goes to --out).
int Resign(const Arguments& arguments) {
    const std::string pagePath = arguments.positional[0];
    const std::string keyFile = arguments.Required("sign");
    const std::unique_ptr<ManifestSigner> signer = LoadManifestSigner(keyFile, "--sign");
    const std::string page = ReadWholeFile(pagePath, "the PAGE");
    const int key = ScramblerKeyOf(arguments);
    const Fields fields = InspectManifestPage(page, key);

    std::vector<PublicKey> keys = PublicKeysOf(arguments);
    // The signer's own public half is tried first, so a page signed by the same key verifies
    // without --public-key. keys.size() > 1 later tells whether any --public-key was added.
    keys.insert(keys.begin(), signer->PublicHalf());
    const SignatureCheck check = VerifyPageSignature(page, key, *MakeSignatureVerifier(keys));
    // An unsigned page is refused even with --accept-unsigned; that option only lets an invalid or
    // unverified signature through.
    if (check == SignatureCheck::Absent)
        throw std::runtime_error(pagePath +
                                 " is unsigned: resign renews only a signed page. Make it signed with make --sign KEYFILE");
    if (check != SignatureCheck::Valid && !arguments.Has("accept-unsigned"))
        throw std::runtime_error(pagePath + ": its signature is " + std::string(NameOf(check)) + " for " + keyFile +
                                 "'s public half" + (keys.size() > 1 ? " and --public-key" : "") +
                                 ". Give --public-key with the key that signed it, or --accept-unsigned to sign it all the same");

    const std::wstring manifestText = DecodeManifestPage(WidenLatin1(page), key);
    const PageClaims claims = RenewedClaims(manifestText, arguments);
    const std::string delegation = RenewedDelegationLine(arguments, manifestText, *signer, claims);
    const std::string resigned = WriteManifestPage(ResignManifestText(manifestText, claims, delegation, *signer), key);
    // Re-signing may change only the claims, the delegation and the signature. Any difference in
    // the plug-in's fields is a logic error of this tool, not of its input.
    if (InspectManifestPage(resigned, key) != fields) throw std::logic_error("the re-signed page would read differently");
    // The installer's SHA-256 is taken from the old signature, so resign never reads the installer
    // and signs the same installer again.
    const std::wstring sha256(ReadManifestSignature(manifestText).sha256);
    RefuseUnlessSignatureReadsBack(resigned, key, NarrowLatin1(sha256), claims, signer->PublicHalf());
    // Only the key and delegation files are protected. The page itself may be overwritten, which
    // is the default when --out is not given.
    std::vector<InputFile> inputs = {{"--sign", keyFile}};
    if (const auto file = arguments.One("delegation")) inputs.push_back({"--delegation", *file});
    WritePageFile(arguments.One("out").value_or(pagePath), resigned, inputs);
    // The renewed serial, product, expiry and SHA-256 are printed as name=value lines.
    std::cout << FormatFields(InspectPageClaims(resigned, key)) << std::flush;
    return 0;
}

}  // namespace kelvane::publish
