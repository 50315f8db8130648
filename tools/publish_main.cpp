// kelvane-publish: makes and shows the publisher's signing keys, writes the manifest page of a
// release, signs an existing page again, and shows what the plug-in reads from a page.
// `kelvane-publish --help` and `kelvane-publish COMMAND --help` say what each command takes
// (tools/publish_usage.cpp).
//
// No command writes over a file it did not make: keygen refuses any existing path, make and
// resign replace only a page this tool wrote. Mirrors are numbered in the order given. The digests
// are computed from the files; the scrambler key defaults to the one built into the plug-in. Only
// the Linux build signs, makes and reads keys and checks signatures.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/digest_text.h"
#include "common/latin1.h"
#include "manifest/manifest_signature.h"
#include "manifest/update_manifest.h"
#include "tools/manifest_inspection.h"
#include "tools/manifest_signing.h"
#include "tools/mirror_option.h"
#include "tools/page_file.h"
#include "tools/page_signature.h"
#include "tools/public_key_check.h"
#include "tools/publish_arguments.h"
#include "tools/publish_digest.h"
#include "tools/publish_usage.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvane::publish;

constexpr kelvane::UtcSeconds kDay = 86400;

kelvane::UtcSeconds Now() { return static_cast<kelvane::UtcSeconds>(std::time(nullptr)); }

std::string HexOf(const kelvane::PublicKey& key) { return kelvane::NarrowLatin1(kelvane::UpperHexText(key)); }

void Warn(const std::string& text) { std::cerr << "kelvane-publish: warning: " << text << "\n" << std::flush; }

int Keygen(const Arguments& arguments) {
    arguments.Expect("keygen", nullptr, {"out"});
    std::cout << HexOf(GenerateSigningKey(arguments.Required("out"))) << "\n" << std::flush;
    return 0;
}

int Pubkey(const Arguments& arguments) {
    arguments.Expect("pubkey", "a KEYFILE", {});
    std::cout << HexOf(LoadManifestSigner(arguments.positional[0])->PublicHalf()) << "\n" << std::flush;
    return 0;
}

std::string VersionDisplayOf(const Arguments& arguments) {
    const std::string text = arguments.Required("ver-display");
    if (text.empty() || text.find(':') != std::string::npos)
        throw std::runtime_error("--ver-display: '" + text +
                                 "' must be the version as users see it, not empty and without a colon (2.70, say)");
    return text;
}

Release ReleaseOf(const Arguments& arguments) {
    Release release;
    const auto mirrors = arguments.options.find("mirror");
    if (mirrors == arguments.options.end())
        throw std::runtime_error("--mirror is missing: give --mirror REFERER,URL once for every mirror");
    for (const std::string& mirror : mirrors->second) release.mirrors.push_back(ParseMirrorOption(mirror));
    const fs::path installer = arguments.Required("installer");
    RefuseMirrorsNotServing(installer.filename().string(), release.mirrors);
    release.installerDigest = DigestOfFile(installer);
    release.versionDisplay = VersionDisplayOf(arguments);
    release.versionNumber = HostVersionNumberOf(arguments);
    release.readmeUrl = arguments.Required("readme");
    const auto hostExe = arguments.One("host-exe");
    const auto hostDigest = arguments.One("host-digest");
    if (hostExe.has_value() == hostDigest.has_value())
        throw std::runtime_error("give either --host-exe (the new B2.exe) or --host-digest (its MD5), not both nor neither");
    release.hostDigest = hostExe ? DigestOfFile(*hostExe) : *hostDigest;
    release.pluginVersion = PluginVersionOf(arguments);
    return release;
}

std::optional<kelvane::UtcSeconds> ExpiryOf(const Arguments& arguments) { return Now() + ExpiryDaysOf(arguments) * kDay; }

// The files make reads, which its page must never replace.
std::vector<InputFile> InputsOf(const Arguments& arguments) {
    std::vector<InputFile> inputs;
    for (const char* option : {"installer", "host-exe", "sign"})
        if (const auto path = arguments.One(option)) inputs.push_back({std::string("--") + option, *path});
    return inputs;
}

int Make(const Arguments& arguments) {
    arguments.Expect("make", nullptr,
                     {"out", "installer", "mirror", "ver-display", "ver-number", "readme", "host-exe", "host-digest",
                      "kelvane-ver", "key", "sign", "product", "expires-days"});
    const auto keyFile = arguments.One("sign");
    if (!keyFile && (arguments.One("product") || arguments.One("expires-days")))
        throw std::runtime_error("--product and --expires-days go under the signature: give --sign too");
    const fs::path out = arguments.Required("out");
    const std::unique_ptr<ManifestSigner> signer = keyFile ? LoadManifestSigner(*keyFile) : nullptr;
    Release release = ReleaseOf(arguments);
    if (signer) {
        release.installerSha256 = DigestOfFile(arguments.Required("installer"), kelvane::DigestAlgorithm::Sha256);
        // The serial is the signing time, so that a page signed later always has a higher one.
        release.claims = {
            static_cast<uint64_t>(Now()),
            kelvane::WidenLatin1(arguments.One("product").value_or(kelvane::NarrowLatin1(kelvane::settings::kProduct))),
            ExpiryOf(arguments)};
    }
    WritePageFile(out, MakeManifestPage(release, ScramblerKeyOf(arguments), signer.get()), InputsOf(arguments));
    if (!signer)
        Warn(out.string() +
             " is unsigned: releases built with keys (KELVANE_TRUSTED_KEYS) refuse it. Give --sign KEYFILE to sign it");
    return 0;
}

// The keys of --public-key, in the form of the plug-in's trusted-key setting.
std::vector<kelvane::PublicKey> PublicKeysOf(const Arguments& arguments) {
    const auto setting = arguments.One("public-key");
    if (!setting) return {};
    const std::vector<kelvane::PublicKey> keys = kelvane::ParseTrustedKeys(kelvane::WidenLatin1(*setting));
    if (keys.empty()) throw std::runtime_error("--public-key names no key: give the release's KELVANE_TRUSTED_KEYS");
    MakeSignatureVerifier(keys);  // refuses a key off the curve before anything is read
    return keys;
}

// Which key signed, so that a page of the offline key is told from one of the daily key.
std::string SignerLine(size_t index, const std::vector<kelvane::PublicKey>& keys) {
    return "signed-by=key " + std::to_string(index + 1) + " of " + std::to_string(keys.size()) + ", " +
           HexOf(keys[index]).substr(0, 16) + "...\n";
}

constexpr kelvane::UtcSeconds kExpiryWarningDays = 30;

// Prints where the expiry stands and warns when it is near; true when it has passed.
bool ShowExpiry(const std::string& pagePath, const std::string& page, int key) {
    const ExpiryReport expiry = ReportExpiry(page, key, Now());
    std::cout << expiry.line << "\n" << std::flush;
    if (expiry.secondsLeft && *expiry.secondsLeft < kExpiryWarningDays * kDay)
        Warn("the page expires in fewer than " + std::to_string(kExpiryWarningDays) +
             " days: re-sign it (kelvane-publish resign " + pagePath + " --sign KEYFILE) and upload it before then");
    return expiry.passed;
}

int Inspect(const Arguments& arguments) {
    arguments.Expect("inspect", "a PAGE", {"key", "public-key"});
    const std::vector<kelvane::PublicKey> keys = PublicKeysOf(arguments);
    const std::string pagePath = arguments.positional[0];
    const std::string page = ReadWholeFile(pagePath);
    const int key = ScramblerKeyOf(arguments);
    std::cout << FormatFields(InspectManifestPage(page, key)) << std::flush;
    const Fields claims = InspectPageClaims(page, key);
    std::cout << FormatFields(claims) << std::flush;
    if (claims.empty()) {
        std::cout << "signature=absent\n" << std::flush;
        Warn("the page is unsigned: releases built with keys refuse it");
        return keys.empty() ? 0 : 1;
    }
    if (keys.empty()) {
        std::cout << "signature=not checked\n" << std::flush;
        Warn("the signature was not checked: give --public-key with the release's keys (KELVANE_TRUSTED_KEYS) to check it");
        return ShowExpiry(pagePath, page, key) ? 1 : 0;
    }
    const SignatureCheck check = CheckPageSignature(page, key, *MakeSignatureVerifier(keys));
    std::cout << "signature=" << NameOf(check) << "\n" << std::flush;
    // A page that no plug-in with keys acts on helps no one once uploaded: unsigned, without its
    // claims or past its expiry.
    if (check != SignatureCheck::Valid) return 1;
    std::cout << SignerLine(*SigningKeyOf(page, key, keys), keys) << std::flush;
    const bool passed = ShowExpiry(pagePath, page, key);
    return claims.front().first == "claims" || passed ? 1 : 0;
}

// The claims of the page signed again: a higher serial, the same product, a new expiry.
kelvane::PageClaims RenewedClaims(const std::wstring& manifestText, const Arguments& arguments) {
    const std::optional<kelvane::PageClaims> old = kelvane::ReadPageClaims(manifestText);
    const auto now = static_cast<uint64_t>(Now());
    return {old ? std::max(now, old->serial + 1) : now, old ? old->product : std::wstring(kelvane::settings::kProduct),
            ExpiryOf(arguments)};
}

int Resign(const Arguments& arguments) {
    arguments.Expect("resign", "a PAGE", {"sign", "expires-days", "public-key", "accept-unsigned", "out", "key"});
    const std::string pagePath = arguments.positional[0];
    const std::string keyFile = arguments.Required("sign");
    const std::unique_ptr<ManifestSigner> signer = LoadManifestSigner(keyFile);
    const std::string page = ReadWholeFile(pagePath);
    const int key = ScramblerKeyOf(arguments);
    const Fields fields = InspectManifestPage(page, key);

    std::vector<kelvane::PublicKey> keys = PublicKeysOf(arguments);
    keys.insert(keys.begin(), signer->PublicHalf());
    const SignatureCheck check = CheckPageSignature(page, key, *MakeSignatureVerifier(keys));
    if (check != SignatureCheck::Valid && !arguments.Has("accept-unsigned"))
        throw std::runtime_error(pagePath + ": its signature is " + std::string(NameOf(check)) + " for " + keyFile +
                                 "'s public half" + (keys.size() > 1 ? " and --public-key" : "") +
                                 ". Give --public-key with the key that signed it, or --accept-unsigned to sign it all the same");

    const std::wstring manifestText = kelvane::DecodeManifestPage(kelvane::WidenLatin1(page), key);
    const kelvane::PageClaims claims = RenewedClaims(manifestText, arguments);
    const std::string resigned = kelvane::publish::WriteManifestPage(ResignManifestText(manifestText, claims, *signer), key);
    if (InspectManifestPage(resigned, key) != fields) throw std::logic_error("the re-signed page would read differently");
    const std::wstring sha256(kelvane::ReadManifestSignature(manifestText).sha256);
    RefuseUnlessSignatureReadsBack(resigned, key, kelvane::NarrowLatin1(sha256), claims, signer->PublicHalf());
    WritePageFile(arguments.One("out").value_or(pagePath), resigned, {{"--sign", keyFile}});
    std::cout << FormatFields(InspectPageClaims(resigned, key)) << std::flush;
    return 0;
}

int CheckKey(const Arguments& arguments) {
    arguments.Expect("check-key", "KEY[,KEY...]", {});
    if (const auto fault = FaultOfKeySetting(arguments.positional[0])) throw std::runtime_error(*fault);
    return 0;
}

struct Command {
    const char* name;
    int (*run)(const Arguments&);
};
constexpr Command kCommands[] = {{"keygen", Keygen},   {"pubkey", Pubkey}, {"make", Make},
                                 {"inspect", Inspect}, {"resign", Resign}, {"check-key", CheckKey}};

int Run(const std::string& name, const Arguments& arguments) {
    for (const Command& command : kCommands)
        if (name == command.name) {
            if (arguments.Has("help")) {
                std::cout << UsageOf(name) << std::flush;
                return 0;
            }
            return command.run(arguments);
        }
    std::cerr << "kelvane-publish: no command " << name << "\n" << UsageOf("");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << UsageOf("");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << UsageOf("") << std::flush;
        return 0;
    }
    try {
        return Run(command, ReadArguments(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "kelvane-publish: " << e.what() << "\n";
        return 1;
    }
}
