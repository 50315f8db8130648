// kelvane-publish: makes and shows the publisher's signing keys, lets the offline key vouch for a
// new one, writes the manifest page of a release, signs an existing page again, and shows what
// the plug-in reads from a page. `kelvane-publish --help` and `kelvane-publish COMMAND --help`
// say what each command takes (tools/publish_usage.cpp).
//
// No command writes over a file it did not make: keygen and delegate refuse any existing path,
// make and resign replace only a page this tool wrote (through a link, the page it points to).
// Mirrors are numbered in the order given. The digests are computed from the files; the scrambler
// key defaults to the one built into the plug-in. Only the Linux build signs, makes and reads keys
// and checks signatures.
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/digest_text.h"
#include "common/latin1.h"
#include "manifest/manifest_signature.h"
#include "tools/manifest_signing.h"
#include "tools/public_key_check.h"
#include "tools/publish_arguments.h"
#include "tools/publish_commands.h"
#include "tools/publish_usage.h"

namespace kelvane::publish {

UtcSeconds Now() { return static_cast<UtcSeconds>(std::time(nullptr)); }

std::string HexOf(const PublicKey& key) { return NarrowLatin1(UpperHexText(key)); }

void Warn(const std::string& text) { std::cerr << "kelvane-publish: warning: " << text << "\n" << std::flush; }

std::vector<PublicKey> PublicKeysOf(const Arguments& arguments) {
    const auto setting = arguments.One("public-key");
    if (!setting) return {};
    std::vector<PublicKey> keys;
    try {
        keys = ParseTrustedKeys(WidenLatin1(*setting));
    } catch (const std::invalid_argument& e) {
        throw std::runtime_error(std::string("--public-key: ") + e.what());
    }
    if (keys.empty()) throw std::runtime_error("--public-key names no key: give the release's KELVANE_TRUSTED_KEYS");
    try {
        MakeSignatureVerifier(keys);  // refuses a key off the curve before anything is read
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("--public-key: ") + e.what());
    }
    return keys;
}

}  // namespace kelvane::publish

namespace {

using namespace kelvane::publish;

int Keygen(const Arguments& arguments) {
    arguments.Expect("keygen", nullptr, {"out"});
    std::cout << HexOf(GenerateSigningKey(arguments.Required("out"))) << "\n" << std::flush;
    return 0;
}

int Pubkey(const Arguments& arguments) {
    arguments.Expect("pubkey", "a KEYFILE", {});
    std::cout << HexOf(LoadManifestSigner(arguments.positional[0], "KEYFILE")->PublicHalf()) << "\n" << std::flush;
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
constexpr Command kCommands[] = {{"keygen", Keygen},   {"pubkey", Pubkey}, {"delegate", Delegate}, {"make", Make},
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
