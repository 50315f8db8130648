/*
 * Reads, writes and checks the one-line file that carries a key delegation, and runs the delegate
 * command that makes such a file. Delegate loads the offline signer and the key to vouch for,
 * signs the new key's public half together with the product and expiry, verifies that signature,
 * and only then writes the line through WriteNewFile, which never replaces an existing file.
 * ReadDelegationFile parses such a file back, and RefuseUnfitDelegation checks the result against
 * the key, product and page expiry of a later signing run. DelegationLineText is the one
 * formatter, so the file holds exactly the line a page carries.
 */
#include "tools/delegation_file.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "build_settings.h"
#include "common/ascii_text.h"
#include "common/latin1.h"
#include "manifest/page_claims.h"
#include "manifest/update_manifest.h"
#include "tools/manifest_signing.h"
#include "tools/publish_commands.h"
#include "tools/quoted.h"
#include "tools/utc_days.h"

namespace kelvane::publish {
namespace {

// A file of a few hundred bytes: anything far larger is not one.
constexpr std::streamsize kLargestDelegationFile = 4096;
// The delegate command uses this when --expires-days is absent, so a delegation lasts a year by
// default, twice the 180 days a page gets.
constexpr int kDefaultDelegationDays = 365;

// Creates the file, refusing one that exists (a link included).
void WriteNewFile(const std::filesystem::path& path, const std::string& text) {
    // The "x" in the mode makes fopen fail when the path already exists, so an earlier delegation
    // or any other file is never overwritten. The unique_ptr closes the file on every path,
    // including the throws below. A short fwrite count or a failed fflush both count as a write
    // failure.
    const std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.string().c_str(), "wbx"), &std::fclose);
    if (!file) throw std::runtime_error("--out " + Quoted(path) + " exists already or cannot be created: give a new name");
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0)
        throw std::runtime_error("cannot write --out " + Quoted(path));
}

}  // namespace

// Any file that cannot be opened, or that does not start with the delegation key followed by a
// parsable value, throws the same kind of error naming --delegation. An empty file is one such
// case.
KeyDelegation ReadDelegationFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("--delegation " + Quoted(path) + " cannot be opened");
    // The buffer is one byte larger than the limit, and gcount then trims it to what was actually
    // read. For example, a 300-byte file leaves text at 300 bytes. A larger file is cut at 4097
    // bytes and parsed from that prefix.
    std::string text(kLargestDelegationFile + 1, '\0');
    file.read(text.data(), kLargestDelegationFile + 1);
    text.resize(static_cast<size_t>(file.gcount()));
    const std::wstring line = std::wstring(TrimBlanksAndControls(WidenLatin1(text)));
    const std::optional<KeyDelegation> delegation =
        line.starts_with(kDelegationKey) ? ParseDelegationValue(line.substr(kDelegationKey.size())) : std::nullopt;
    if (!delegation)
        throw std::runtime_error("--delegation " + Quoted(path) +
                                 " holds no delegation line: give the file kelvane-publish delegate wrote");
    return *delegation;
}

// The key is prefixed to the formatted value, narrowed to Latin-1 bytes, and ended with CR LF.
// Both the delegation file and a page's line come from this text.
std::string DelegationLineText(const KeyDelegation& delegation) {
    return NarrowLatin1(std::wstring(kDelegationKey) + DelegationValue(delegation)) + "\r\n";
}

// The checks run in a fixed order: the key, then the product, then expiry against now. An expiry
// at or before now throws, since the test is now >= expires. An expiry that is only earlier than
// the page's merely warns. For example, with a delegation ending on day 100, a page ending on day
// 230 and now at day 50, the run only warns; at day 100 it throws.
void RefuseUnfitDelegation(const KeyDelegation& delegation, const PublicKey& signingKey, std::wstring_view product,
                           UtcSeconds now, UtcSeconds pageExpires) {
    if (delegation.key != signingKey)
        throw std::runtime_error("--delegation vouches for the key " + ShortHex(delegation.key) + ", not for --sign's " +
                                 ShortHex(signingKey) + ": sign with the key the delegation names");
    if (delegation.product != product)
        throw std::runtime_error("--delegation is for the product " + NarrowLatin1(delegation.product) + ", the page for " +
                                 NarrowLatin1(product) + ": plug-ins would refuse it");
    const std::string ends = NarrowLatin1(UtcTimeText(delegation.expires));
    if (now >= delegation.expires)
        throw std::runtime_error("--delegation expired on " + ends +
                                 ": have the offline key sign a new one (kelvane-publish delegate)");
    if (delegation.expires < pageExpires)
        Warn("the delegation expires on " + ends +
             ", before the page: from then plug-ins refuse the page. Re-sign with a new delegation before then");
}

// The --to file is loaded as a full signer only to take its public half. Delegating a key to
// itself is refused. The product defaults to this build's settings::kProduct and must pass
// IsProductName before anything is signed.
int Delegate(const Arguments& arguments) {
    arguments.RequireAll({"sign", "to", "out"});
    const std::unique_ptr<ManifestSigner> offline = LoadManifestSigner(arguments.Required("sign"), "--sign");
    const PublicKey delegated = LoadManifestSigner(arguments.Required("to"), "--to")->PublicHalf();
    if (delegated == offline->PublicHalf()) throw std::runtime_error("--to is the --sign key itself: it needs no delegation");
    const std::wstring product = WidenLatin1(arguments.One("product").value_or(NarrowLatin1(settings::kProduct)));
    if (!IsProductName(product))
        throw std::runtime_error("--product " + NarrowLatin1(product) + " is not 1 to 40 of a-z, 0-9, '.' and '-'");
    // The expiry is Now() plus the day count times kDay, with 365 days when no count is given. The
    // signature starts empty and is filled in on the next line.
    KeyDelegation delegation{delegated, product, Now() + ExpiryDaysOf(arguments, kDefaultDelegationDays) * kDay, {}};
    delegation.signature = offline->Sign(DelegationSignedBytes(delegated, product, delegation.expires));
    const PublicKey offlineKey = offline->PublicHalf();
    // The new signature is checked by a verifier that trusts only the offline key, given as a
    // one-element span. If it does not verify, a logic_error is thrown before any file is written.
    if (!MakeSignatureVerifier(std::span(&offlineKey, 1))
             ->Verifies(DelegationSignedBytes(delegated, product, delegation.expires), delegation.signature))
        throw std::logic_error("the delegation's signature does not verify");
    // The file is written only after the signature verifies. If --out already exists, the
    // exception is raised here, before the summary, so nothing is printed.
    WriteNewFile(arguments.Required("out"), DelegationLineText(delegation));
    // The summary is printed as key=value lines: the delegated key, the product, the expiry, and
    // the offline key that vouched for it.
    std::cout << "delegated=" << HexOf(delegated) << "\nproduct=" << NarrowLatin1(product)
              << "\nexpires=" << NarrowLatin1(UtcTimeText(delegation.expires)) << "\nvouched-by=" << HexOf(offlineKey) << "\n"
              << std::flush;
    return 0;
}

}  // namespace kelvane::publish
