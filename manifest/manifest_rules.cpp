#include "manifest/manifest_rules.h"

#include <algorithm>
#include <vector>

#include "common/address_scheme.h"
#include "common/control_characters.h"
#include "common/digest_text.h"
#include "common/errors.h"
#include "common/installer_file_name.h"

namespace kelvane {
namespace {

// A hostile page may carry megabytes in one value; the status line shows its start.

bool IsBlankQuoteOrControl(wchar_t c) { return c == L' ' || c == L'"' || IsControlCharacter(c); }

std::optional<std::wstring> FindBadDigest(std::wstring_view key, std::wstring_view value) {
    if (IsDigestText(value)) return std::nullopt;
    return L"更新情報の \"" + std::wstring(key) + L"\" の値が正しくありません: " + QuotedInMessage(value) +
           L" は32桁の16進数ではありません";
}

std::wstring BrokenNameRule(InstallerNameFault fault) {
    switch (fault) {
    case InstallerNameFault::NotPlainFileName: return L"安全なファイル名ではありません";
    case InstallerNameFault::NotBeginningWithBk: return L" \"bk\" で始まっていません";
    case InstallerNameFault::NotEndingInExe: return L" \".exe\" で終わっていません";
    case InstallerNameFault::None: break;
    }
    return {};
}

// Why none of the mirrors can be used: there are none, or the first one's name breaks a rule
// (every other one breaks one too).
std::wstring WhyNoMirrorIsUsable(const std::vector<MirrorLine>& mirrors) {
    if (mirrors.empty()) return L"どれもありません";
    const MirrorLine& first = mirrors.front();
    const std::wstring_view name = MirrorFileName(first.url);
    return L"\"site" + std::to_wstring(first.number) + L"=\" のファイル名 " + QuotedInMessage(name) + L" は" +
           BrokenNameRule(FindInstallerNameFault(name));
}

}  // namespace

bool IsDigestText(std::wstring_view text) { return text.size() == 32 && IsHexadecimal(text); }

bool IsOpenableWebAddress(std::wstring_view address) {
    if (!IsWebScheme(SchemeOf(address))) return false;
    return std::none_of(address.begin(), address.end(), IsBlankQuoteOrControl);
}

std::optional<std::wstring> FindUnusablePageValue(const UpdateManifest& manifest, std::wstring_view manifestText) {
    if (auto bad = FindBadDigest(kMd5Key, manifest.MD5Def)) return bad;
    if (auto bad = FindBadDigest(kB2Md5Key, manifest.B2MD5Def)) return bad;
    const std::vector<MirrorLine> mirrors = ListMirrors(manifestText, manifest.Count);
    if (std::any_of(mirrors.begin(), mirrors.end(), [](const MirrorLine& mirror) { return !mirror.name.empty(); }))
        return std::nullopt;
    // Mirrors are numbered from 0 to count, as the draw takes them.
    const int32_t highest = std::max(manifest.Count, 0);
    return L"更新情報に使えるダウンロード先 (\"site0=\" から \"site" + std::to_wstring(highest) + L"=\" まで) がありません: " +
           WhyNoMirrorIsUsable(mirrors);
}

}  // namespace kelvane
