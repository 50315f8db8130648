// kelvane-publish: makes the publisher's signing key, writes the manifest page of a release and
// shows what the plug-in reads from one.
//
//   kelvane-publish keygen --out KEYFILE
//   kelvane-publish make --out PAGE --installer FILE --mirror REFERER,URL [--mirror REFERER,URL ...]
//                        --ver-display TEXT --ver-number NUMBER --readme URL
//                        (--host-exe FILE | --host-digest DIGEST) --kelvane-ver NUMBER [--key N]
//                        [--sign KEYFILE [--product NAME] [--expires-days N]]
//   kelvane-publish inspect PAGE [--key N] [--public-key KEY[,KEY...]]
//   kelvane-publish check-key KEY[,KEY...]
//
// keygen prints the public key in the form of the plug-in's trusted-key setting, and check-key
// refuses, naming it, any key of such a setting that no private key can match. Mirrors are
// numbered in the order given. The digests are computed from the files; the key defaults to the
// one built into the plug-in. Only the Linux build signs, makes keys and checks signatures and
// whether a key is a point of the curve.
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "common/digest_text.h"
#include "common/errors.h"
#include "common/integer_text.h"
#include "common/latin1.h"
#include "manifest/manifest_signature.h"
#include "tools/manifest_inspection.h"
#include "tools/manifest_signing.h"
#include "tools/page_signature.h"
#include "tools/public_key_check.h"
#include "tools/publish_digest.h"

namespace {

using kelvane::publish::ManifestSigner;
using kelvane::publish::Release;
using kelvane::publish::SignatureCheck;
using kelvane::publish::SignatureVerifier;

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;

    std::optional<std::string> One(const std::string& name) const {
        const auto it = options.find(name);
        if (it == options.end()) return std::nullopt;
        if (it->second.size() != 1) throw std::runtime_error("--" + name + " is given more than once");
        return it->second.front();
    }
    std::string Required(const std::string& name) const {
        if (auto value = One(name)) return *value;
        throw std::runtime_error("--" + name + " is missing");
    }
    // Refuses anything else, so that a misspelt --sign or --public-key never passes unnoticed.
    // operand: the name of the one argument the command takes besides options, or null for none.
    void Expect(const std::string& command, const char* operand, std::initializer_list<std::string_view> names) const {
        for (const auto& option : options)
            if (std::find(names.begin(), names.end(), option.first) == names.end())
                throw std::runtime_error("--" + option.first + " is no option of " + command);
        const size_t operands = operand ? 1 : 0;
        if (positional.size() > operands) throw std::runtime_error(command + " does not take " + positional[operands]);
        if (positional.size() < operands) throw std::runtime_error(command + " needs " + operand);
    }
};

Arguments ReadArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--")) {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            arguments.options[arg.substr(2)].push_back(argv[++i]);
        } else {
            arguments.positional.push_back(arg);
        }
    }
    return arguments;
}

int KeyOf(const Arguments& arguments) {
    const auto text = arguments.One("key");
    if (!text) return kelvane::settings::kScramblerKey;
    if (text->size() != 1 || (*text)[0] < '0' || (*text)[0] > '9') throw std::runtime_error("--key must be one digit");
    return (*text)[0] - '0';
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), {});
}

int Keygen(const Arguments& arguments) {
    arguments.Expect("keygen", nullptr, {"out"});
    const kelvane::PublicKey publicKey = kelvane::publish::GenerateSigningKey(arguments.Required("out"));
    std::cout << kelvane::NarrowLatin1(kelvane::UpperHexText(publicKey)) << "\n" << std::flush;
    return 0;
}

Release ReleaseOf(const Arguments& arguments) {
    Release release;
    const auto mirrors = arguments.options.find("mirror");
    if (mirrors == arguments.options.end()) throw std::runtime_error("--mirror is missing");
    for (const std::string& mirror : mirrors->second) {
        const size_t comma = mirror.find(',');
        if (comma == std::string::npos) throw std::runtime_error("--mirror needs REFERER,URL: " + mirror);
        release.mirrors.push_back({mirror.substr(0, comma), mirror.substr(comma + 1)});
    }
    release.installerDigest = kelvane::publish::DigestOfFile(arguments.Required("installer"));
    release.versionDisplay = arguments.Required("ver-display");
    release.versionNumber = arguments.Required("ver-number");
    release.readmeUrl = arguments.Required("readme");
    const auto hostExe = arguments.One("host-exe");
    const auto hostDigest = arguments.One("host-digest");
    if (hostExe.has_value() == hostDigest.has_value()) throw std::runtime_error("give either --host-exe or --host-digest");
    release.hostDigest = hostExe ? kelvane::publish::DigestOfFile(*hostExe) : *hostDigest;
    release.pluginVersion = arguments.Required("kelvane-ver");
    return release;
}

kelvane::UtcSeconds Now() { return static_cast<kelvane::UtcSeconds>(std::time(nullptr)); }

// What a signed page says of itself. The serial is the signing time, so that a page signed later
// always has a higher one: no option sets it.
kelvane::PageClaims ClaimsOf(const Arguments& arguments) {
    kelvane::PageClaims claims;
    claims.serial = static_cast<uint64_t>(Now());
    claims.product = kelvane::WidenLatin1(arguments.One("product").value_or(kelvane::NarrowLatin1(kelvane::settings::kProduct)));
    if (const auto days = arguments.One("expires-days")) {
        constexpr int kLongestExpiryDays = 3650;
        const auto count = kelvane::ParseInt32(std::string_view(*days));
        if (!count || *count < 1 || *count > kLongestExpiryDays)
            throw std::runtime_error("--expires-days must be a whole number of days from 1 to " +
                                     std::to_string(kLongestExpiryDays));
        claims.expires = Now() + static_cast<kelvane::UtcSeconds>(*count) * 86400;
    }
    return claims;
}

int Make(const Arguments& arguments) {
    arguments.Expect("make", nullptr,
                     {"out", "installer", "mirror", "ver-display", "ver-number", "readme", "host-exe", "host-digest",
                      "kelvane-ver", "key", "sign", "product", "expires-days"});
    const auto keyFile = arguments.One("sign");
    if (!keyFile && (arguments.One("product") || arguments.One("expires-days")))
        throw std::runtime_error("--product and --expires-days go under the signature: give --sign too");
    const std::unique_ptr<ManifestSigner> signer = keyFile ? kelvane::publish::LoadManifestSigner(*keyFile) : nullptr;
    Release release = ReleaseOf(arguments);
    if (signer) {
        release.installerSha256 =
            kelvane::publish::DigestOfFile(arguments.Required("installer"), kelvane::DigestAlgorithm::Sha256);
        release.claims = ClaimsOf(arguments);
    }

    const std::string page = kelvane::publish::MakeManifestPage(release, KeyOf(arguments), signer.get());
    const std::filesystem::path out = arguments.Required("out");
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    if (!file.write(page.data(), static_cast<std::streamsize>(page.size())) || !file.flush())
        throw std::runtime_error("cannot write " + out.string());
    return 0;
}

// The keys of --public-key, in the form of the plug-in's trusted-key setting; null without it.
std::unique_ptr<SignatureVerifier> VerifierOf(const Arguments& arguments) {
    const auto setting = arguments.One("public-key");
    if (!setting) return nullptr;
    const std::vector<kelvane::PublicKey> keys = kelvane::ParseTrustedKeys(kelvane::WidenLatin1(*setting));
    if (keys.empty()) throw std::runtime_error("--public-key names no key");
    return kelvane::publish::MakeSignatureVerifier(keys);
}

int Inspect(const Arguments& arguments) {
    arguments.Expect("inspect", "a PAGE", {"key", "public-key"});
    const std::unique_ptr<SignatureVerifier> verifier = VerifierOf(arguments);
    const std::string page = ReadFile(arguments.positional[0]);
    const int key = KeyOf(arguments);
    std::cout << kelvane::publish::FormatFields(kelvane::publish::InspectManifestPage(page, key)) << std::flush;
    const kelvane::publish::Fields claims = kelvane::publish::InspectPageClaims(page, key);
    std::cout << kelvane::publish::FormatFields(claims) << std::flush;
    if (!verifier) return 0;
    const SignatureCheck check = kelvane::publish::CheckPageSignature(page, key, *verifier);
    std::cout << "signature=" << kelvane::publish::NameOf(check) << "\n" << std::flush;
    // A page that no plug-in with keys acts on helps no one once uploaded: unsigned, without its
    // claims or past its expiry.
    if (check != SignatureCheck::Valid) return 1;
    const kelvane::publish::ExpiryReport expiry = kelvane::publish::ReportExpiry(page, key, Now());
    std::cout << expiry.line << "\n" << std::flush;
    return claims.empty() || claims.front().first == "claims" || expiry.passed ? 1 : 0;
}

int CheckKey(const Arguments& arguments) {
    arguments.Expect("check-key", "KEY[,KEY...]", {});
    if (const auto fault = kelvane::publish::FaultOfKeySetting(arguments.positional[0])) throw std::runtime_error(*fault);
    return 0;
}

int Usage() {
    std::cerr << "usage: kelvane-publish keygen --out KEYFILE\n"
                 "       kelvane-publish make --out PAGE --installer FILE --mirror REFERER,URL... --ver-display TEXT\n"
                 "         --ver-number NUMBER --readme URL (--host-exe FILE | --host-digest DIGEST)\n"
                 "         --kelvane-ver NUMBER [--key N] [--sign KEYFILE [--product NAME] [--expires-days N]]\n"
                 "       kelvane-publish inspect PAGE [--key N] [--public-key KEY[,KEY...]]\n"
                 "       kelvane-publish check-key KEY[,KEY...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    try {
        const Arguments arguments = ReadArguments(argc, argv);
        if (command == "keygen") return Keygen(arguments);
        if (command == "make") return Make(arguments);
        if (command == "inspect") return Inspect(arguments);
        if (command == "check-key") return CheckKey(arguments);
        return Usage();
    } catch (const std::exception& e) {
        std::cerr << "kelvane-publish: " << e.what() << "\n";
        return 1;
    }
}
