/*
 * Resolves a redirect's Location text against the address that answered. The text's form (whole
 * address, "//", "/", "?" or a bare path) decides how much of the answering address is kept. A
 * resolved target that would drop from https to http is refused.
 */
#include "plugin/http/redirect_target.h"

#include <algorithm>

#include "common/address_scheme.h"
#include "common/ascii_text.h"

namespace kelvane {
namespace {

// The scheme of an address ("http", "https"), lower-case; empty when it has none.
std::wstring LoweredScheme(std::wstring_view address) { return AsciiLowered(SchemeBeforeSlashes(address)); }

// "scheme://authority" of an address that has a scheme.
std::wstring_view OriginOf(std::wstring_view address) {
    const size_t authority = address.find(L"://") + 3;
    return address.substr(0, std::min(address.find_first_of(L"/?#", authority), address.size()));
}

}  // namespace

bool IsRedirectStatus(unsigned status) noexcept {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::wstring> RedirectTarget(std::wstring_view from, std::wstring_view location) {
    // The fragment is cut before trimming, so blanks in front of "#" are trimmed away as well.
    location = location.substr(0, std::min(location.find(L'#'), location.size()));
    location = TrimBlanksAndControls(location);
    if (location.empty()) return std::nullopt;

    const std::wstring fromScheme = LoweredScheme(from);
    std::wstring target;
    if (!LoweredScheme(location).empty()) {
        target = location;
    } else if (location.starts_with(L"//")) {
        target = fromScheme + L":" + std::wstring(location);
    } else if (location.starts_with(L"/")) {
        target = std::wstring(OriginOf(from)) + std::wstring(location);
    } else {
        const std::wstring_view origin = OriginOf(from);
        std::wstring_view path = from.substr(origin.size());
        path = path.substr(0, std::min(path.find_first_of(L"?#"), path.size()));
        if (location.starts_with(L"?")) {
            target = std::wstring(origin) + std::wstring(path.empty() ? L"/" : path) + std::wstring(location);
        } else {
            const size_t lastSlash = path.rfind(L'/');
            const std::wstring_view folder = lastSlash == std::wstring_view::npos ? L"/" : path.substr(0, lastSlash + 1);
            target = std::wstring(origin) + std::wstring(folder) + std::wstring(location);
        }
    }
    // Checked on the resolved target; only a whole address can name a scheme of its own, so only
    // that form can step down.
    if (fromScheme == L"https" && LoweredScheme(target) == L"http") return std::nullopt;
    return target;
}

}  // namespace kelvane
