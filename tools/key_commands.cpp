// keygen, pubkey and check-key: the publisher's signing keys made, shown again and checked.
#include <iostream>
#include <stdexcept>

#include "tools/manifest_signing.h"
#include "tools/public_key_check.h"
#include "tools/publish_commands.h"

namespace kelvane::publish {

int Keygen(const Arguments& arguments) {
    std::cout << HexOf(GenerateSigningKey(arguments.Required("out"))) << "\n" << std::flush;
    return 0;
}

int Pubkey(const Arguments& arguments) {
    std::cout << HexOf(LoadManifestSigner(arguments.positional[0], "KEYFILE")->PublicHalf()) << "\n" << std::flush;
    return 0;
}

int CheckKey(const Arguments& arguments) {
    if (const auto fault = FaultOfKeySetting(arguments.positional[0])) throw std::runtime_error(*fault);
    return 0;
}

}  // namespace kelvane::publish
