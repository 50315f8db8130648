/*
 * Reads the manifest page saved beside the installer and checks its signature against the
 * updater's own keys. It then checks the page's claims, its host digest and its host version, in
 * that order, and returns the installer digest that the signature check reported. Every refusal is
 * a DisplayableError. The installed host's version is the FileVersion of the host executable that
 * FindHostExecutable returns.
 */
#include "updater/saved_page.h"

#include <windows.h>

#include "build_settings.h"
#include "common/errors.h"
#include "common/integer_text.h"
#include "common/latin1.h"
#include "common/product_files.h"
#include "common/uninstall_entry.h"
#include "common/unique_handle.h"
#include "common/utc_clock.h"
#include "common/version_resource.h"
#include "manifest/page_claims.h"
#include "manifest/page_trust.h"
#include "manifest/update_manifest.h"
#include "updater/updater_messages.h"

namespace kelvane {
namespace {

// Far above any page the plug-in takes (1 MiB).
constexpr DWORD kSavedPageByteLimit = 4u << 20;

// The page's bytes, each as the character of its code, as the plug-in decoded them.
std::wstring ReadSavedPage(const std::wstring& installerPath) {
    const std::wstring path = SavedPagePath(installerPath);
    const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    // A missing file, a failed size query and a page above 4 MiB all give the same error. The
    // limit also keeps the size within the DWORD that ReadFile is given.
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > kSavedPageByteLimit)
        throw DisplayableError(messages::PageUnreadable(path));
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips ReadFile and becomes an empty page, which the signature check then
    // judges. A short read counts as unreadable.
    if (!bytes.empty() &&
        (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size()))
        throw DisplayableError(messages::PageUnreadable(path));
    return WidenLatin1(bytes);
}

int32_t InstalledHostVersion() {
    try {
        // A DisplayableError from the lookup and a FileVersion that does not parse as an int32
        // both end in the one error below. Other exceptions pass through.
        if (const auto version = ParseInt32(std::wstring_view(ReadVersionNumber(FindHostExecutable(), L"FileVersion"))))
            return *version;
    } catch (const DisplayableError&) {
    }
    throw DisplayableError(messages::kInstalledVersionUnreadable);
}

// The plug-in's judgement of the claims, less the serial: the host version that must be newer
// already stops a step back.
void RefuseUnlessCurrent(const std::optional<PageClaims>& claims) {
    const UtcSeconds now = UtcNow();
    switch (JudgePageClaims(claims, std::nullopt, settings::kProduct, now)) {
    case PageFreshness::Current: return;
    case PageFreshness::OtherProduct: throw DisplayableError(messages::kPageForAnotherProduct);
    case PageFreshness::Expired: throw DisplayableError(messages::PageExpired(UtcDateText(*claims->expires), UtcDateText(now)));
    // Incomplete and Older, like any value the switch does not name, fall through to the
    // missing-claims error.
    case PageFreshness::Incomplete:
    case PageFreshness::Older: break;
    }
    throw DisplayableError(messages::kPageClaimsMissing);
}

}  // namespace

std::wstring InstallerDigestVouchedByPage(const UpdaterArguments& arguments, const std::vector<PublicKey>& trustedKeys) {
    const std::wstring page = ReadSavedPage(arguments.installerPath);
    const PageSignatureCheck signature = CheckPageSignature(page, trustedKeys, UtcNow());
    // No claim or value of the page is read until its signature is Valid.
    if (signature.trust != PageTrust::Valid) throw DisplayableError(messages::kPageNotVouched);
    RefuseUnlessCurrent(ReadPageClaims(page));

    UpdateManifest values;
    ParseManifest(page, values);
    // An exact comparison of text: the page's b2md5 value must equal the expected host digest from
    // the arguments.
    if (values.B2MD5Def != arguments.expectedHostDigest) throw DisplayableError(messages::kPageNamesAnotherHost);
    const auto pageVersion = ParseInt32(std::wstring_view(values.VerDef));
    // A version that does not parse is refused, and so is an equal one: page 1207 against
    // installed 1207 stops, 1208 against 1207 passes.
    if (!pageVersion || *pageVersion <= InstalledHostVersion()) throw DisplayableError(messages::kPageHostNotNewer);
    // The digest comes from the signature check, not from the manifest values parsed above.
    return signature.installerSha256;
}

}  // namespace kelvane
