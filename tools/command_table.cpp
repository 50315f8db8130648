/*
 * Holds the fixed table of kelvane-publish commands and looks up entries in it by name. Each entry
 * ties a command name to the function that runs it, the label of its operand, the options it
 * accepts and its help text. FindCommand scans the table in order, and UsageOf builds help either
 * for one command or for the whole tool. The option lists are spans over static constexpr arrays,
 * so the table and any pointer FindCommand returns stay valid for the whole program.
 */
#include "tools/command_table.h"

#include "tools/publish_commands.h"

namespace kelvane::publish {
namespace {

// Any other option is refused, so that a misspelt --sign or --public-key never passes unnoticed.
constexpr std::string_view kKeygenOptions[] = {"out"};
// Option names are stored without dashes or values. Whether an option is required, repeatable or
// excludes another, as with --sign and --unsigned, is not recorded in these lists.
constexpr std::string_view kDelegateOptions[] = {"sign", "to", "out", "product", "expires-days"};
constexpr std::string_view kMakeOptions[] = {"out",    "installer", "mirror",      "ver-display",  "ver-number",
                                             "readme", "host-exe",  "host-digest", "kelvane-ver",  "key",
                                             "sign",   "unsigned",  "product",     "expires-days", "delegation"};
constexpr std::string_view kInspectOptions[] = {"key", "public-key", "installer"};
constexpr std::string_view kResignOptions[] = {"sign", "expires-days", "public-key", "accept-unsigned",
                                               "out",  "key",          "delegation"};

// A default-constructed, empty span, shared by pubkey and check-key, which take only their
// operand, so no option is accepted for them.
constexpr std::span<const std::string_view> kNoOptions;

// The table order is both the order FindCommand scans and the order of the full usage listing.
// keygen, delegate and make have a null operand because they take options only. Every usage string
// ends in a newline.
constexpr Command kCommands[] = {
    {"keygen", Keygen, nullptr, kKeygenOptions,
     "kelvane-publish keygen --out KEYFILE\n"
     "  Makes a signing key: writes its private half into KEYFILE (new, owner-only) and prints its\n"
     "  public half, one entry of KELVANE_TRUSTED_KEYS.\n"},
    {"pubkey", Pubkey, "a KEYFILE", kNoOptions,
     "kelvane-publish pubkey KEYFILE\n"
     "  Prints the public half of the key in KEYFILE again, as keygen printed it.\n"},
    {"delegate", Delegate, nullptr, kDelegateOptions,
     "kelvane-publish delegate --sign OFFLINE_KEYFILE --to NEW_KEYFILE --out FILE [--product NAME] [--expires-days N]\n"
     "  Lets a new key sign pages that plug-ins trusting only OFFLINE_KEYFILE's key take: writes into FILE\n"
     "  (new) the offline key's signature over the new key's public half, the product (this build's\n"
     "  unless given) and an expiry (365 days unless given). make and resign carry it with --delegation.\n"},
    {"make", Make, nullptr, kMakeOptions,
     "kelvane-publish make --out PAGE --installer FILE --mirror REFERER,URL [--mirror REFERER,URL ...]\n"
     "    --ver-display TEXT --ver-number NUMBER --readme URL (--host-exe FILE | --host-digest DIGEST)\n"
     "    --kelvane-ver NUMBER [--key N]\n"
     "    (--sign KEYFILE [--product NAME] [--expires-days N] [--delegation FILE] | --unsigned)\n"
     "  Writes the manifest page of a release.\n"
     "  --mirror        one mirror: the referer to send (an address, or empty: ,URL), a comma, the\n"
     "                  installer's http:// or https:// address, ending in the --installer file's name;\n"
     "                  repeat the option for every further mirror\n"
     "  --ver-display   the version users see (2.70); --ver-number its four parts in two digits each\n"
     "                  (2.70 is 02700000), which must agree with --host-exe's FileVersion\n"
     "  --kelvane-ver   the newest plug-in's version as four digits (1.0.1.2 is 1012)\n"
     "  --sign          the private key file; the page then expires after --expires-days (180)\n"
     "  --delegation    the file delegate wrote for --sign's key, when that key is no trusted key itself\n"
     "  --unsigned      a page without signature, for a release built without keys only\n"
     "  --key           the scrambler digit, the release's KELVANE_SCRAMBLER_KEY (default: this build's)\n"
     "  PAGE is created, or replaced when it is a page this tool wrote.\n"},
    {"inspect", Inspect, "a PAGE", kInspectOptions,
     "kelvane-publish inspect PAGE [--key N] [--public-key KEY[,KEY...]] [--installer FILE]\n"
     "  Prints every field as the plug-in reads it, the signature's lines and, with --public-key (the\n"
     "  release's KELVANE_TRUSTED_KEYS), whether the signature holds and which key made it or vouched\n"
     "  for the key that did. With --installer, compares FILE's MD5 and SHA-256 with the page's. Exits 1\n"
     "  when the plug-in would stop, with --public-key unless the signature is valid and the page\n"
     "  current, and with --installer unless FILE is the page's installer.\n"},
    {"resign", Resign, "a PAGE", kResignOptions,
     "kelvane-publish resign PAGE --sign KEYFILE [--expires-days N] [--public-key KEY[,KEY...]]\n"
     "    [--accept-unsigned] [--delegation FILE] [--out PAGE2] [--key N]\n"
     "  Signs a signed page again with a new serial and expiry (180 days unless given), every other\n"
     "  line kept, into PAGE itself or PAGE2. The old signature must verify with KEYFILE's public half\n"
     "  or one of --public-key; --accept-unsigned re-signs a page that none of them signed. The page's\n"
     "  delegation stays when it is KEYFILE's; --delegation puts the one delegate wrote in its place.\n"},
    {"check-key", CheckKey, "KEY[,KEY...]", kNoOptions,
     "kelvane-publish check-key KEY[,KEY...]\n"
     "  Exits 0 when every key could be a public key; otherwise names the first that cannot.\n"},
};

}  // namespace

// Compares exact bytes, so "Keygen" or "keygen " find nothing. An empty name also returns null. A
// returned pointer refers into the static table.
const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

// A known name yields "usage: " followed by that command's text; for example, "pubkey" gives
// "usage: kelvane-publish pubkey KEYFILE" and its description. An empty or unknown name yields the
// header followed by all seven usages.
std::string UsageOf(std::string_view command) {
    if (const Command* found = FindCommand(command)) return "usage: " + std::string(found->usage);
    std::string text = "usage: kelvane-publish COMMAND ... (kelvane-publish COMMAND --help for one command)\n\n";
    // Each usage already ends in a newline, so the extra one leaves a blank line between commands.
    for (const Command& each : kCommands) text += std::string(each.usage) + "\n";
    return text;
}

}  // namespace kelvane::publish
