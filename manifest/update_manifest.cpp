#include "manifest/update_manifest.h"

#include <algorithm>
#include <map>

#include "common/ascii_text.h"
#include "common/base64.h"
#include "common/errors.h"
#include "common/installer_file_name.h"
#include "common/integer_text.h"
#include "common/latin1.h"

namespace kelvane {
namespace {

constexpr std::wstring_view kStartTag = L"<FONT COLOR=\"#FFFFFF\">";
constexpr std::wstring_view kEndTag = L"</FONT>";

// Position of an upper-case needle in the text compared in upper case, or npos.
size_t FindIgnoringCase(std::wstring_view text, std::wstring_view upperNeedle) {
    const auto at = std::search(text.begin(), text.end(), upperNeedle.begin(), upperNeedle.end(),
                                [](wchar_t t, wchar_t n) { return AsciiUpper(t) == n; });
    return at == text.end() ? std::wstring_view::npos : static_cast<size_t>(at - text.begin());
}

// The text from a position up to the next line feed.
std::wstring_view RestOfLine(std::wstring_view text, size_t from) {
    from = std::min(from, text.size());
    const size_t end = text.find(L'\n', from);
    return text.substr(from, end == std::wstring_view::npos ? std::wstring_view::npos : end - from);
}

// Lines end at CR LF, a lone LF or a lone CR; a NUL ends the text. Every line, the last
// one included, comes back ended by CR LF.
std::wstring NormaliseLines(std::wstring_view text) {
    text = text.substr(0, text.find(L'\0'));
    std::wstring lines;
    lines.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            lines += L"\r\n";
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            lines += c;
        }
    }
    if (!text.empty() && text.back() != L'\r' && text.back() != L'\n') lines += L"\r\n";
    return lines;
}

// A mirror's value split at its first comma (at the offset given, npos for none) into Referer
// and address, with the address's file name when it is usable.
MirrorLine ReadMirrorValue(int32_t number, std::wstring_view value, size_t comma) {
    MirrorLine mirror{number, {}, value, {}};
    if (comma != std::wstring_view::npos) {
        mirror.referer = value.substr(0, comma);
        mirror.url = value.substr(comma + 1);
    }
    const std::wstring_view name = MirrorFileName(mirror.url);
    if (IsUsableInstallerFileName(name)) mirror.name = name;
    return mirror;
}

// Reads the values of mirror keys met in ascending text positions. The end of a line, trimmed,
// and the next comma are found once and kept while later keys lie before them, so that a line
// holding thousands of keys, each value running to its end, costs no more than its length.
class ForwardValueReader {
public:
    explicit ForwardValueReader(std::wstring_view text) : text_(text) {}

    // The value from the position up to the next line feed, trimmed.
    std::wstring_view ValueAt(size_t start) {
        if (start > lineEnd_) {
            lineEnd_ = std::min(text_.find(L'\n', start), text_.size());
            trimmedLineEnd_ = lineEnd_;
            while (trimmedLineEnd_ > start && text_[trimmedLineEnd_ - 1] <= L' ') --trimmedLineEnd_;
        }
        while (start < trimmedLineEnd_ && text_[start] <= L' ') ++start;
        return text_.substr(start, std::max(start, trimmedLineEnd_) - start);
    }

    // The offset of the first comma in a value that ValueAt gave, npos for none.
    size_t CommaIn(std::wstring_view value) {
        const auto start = static_cast<size_t>(value.data() - text_.data());
        if (nextComma_ < start) nextComma_ = std::min(text_.find(L',', start), text_.size());
        return nextComma_ < start + value.size() ? nextComma_ - start : std::wstring_view::npos;
    }

private:
    std::wstring_view text_;
    size_t lineEnd_ = 0;
    size_t trimmedLineEnd_ = 0;
    size_t nextComma_ = 0;
};

// The number of a mirror key whose "site" starts at the position: canonical decimal digits
// followed by "=", and where its value starts. Nothing for any other text.
struct MirrorKeyAt {
    int32_t number;
    size_t valueStart;
};
std::optional<MirrorKeyAt> ReadMirrorKey(std::wstring_view text, size_t at) {
    const size_t digits = at + kMirrorKeyPrefix.size();
    size_t end = digits;
    while (end < text.size() && text[end] >= L'0' && text[end] <= L'9') ++end;
    if (end == digits || end == text.size() || text[end] != L'=') return std::nullopt;
    const std::wstring_view number = text.substr(digits, end - digits);
    if (number.size() > 1 && number[0] == L'0') return std::nullopt;
    const auto value = ParseInt32(number);
    if (!value) return std::nullopt;
    return MirrorKeyAt{*value, end + 1};
}

std::wstring MirrorKey(int32_t number) { return std::wstring(kMirrorKeyPrefix) + std::to_wstring(number) + L"="; }

}  // namespace

std::wstring ExtractManifestBlock(std::wstring_view page) {
    const size_t tag = FindIgnoringCase(page, kStartTag);
    if (tag == std::wstring_view::npos) return std::wstring(page);
    // The one character after the tag is skipped unexamined: the page puts a line break there.
    const std::wstring_view work = page.substr(std::min(page.size(), tag + kStartTag.size() + 1));
    const size_t end = FindIgnoringCase(work, kEndTag);
    if (end == std::wstring_view::npos) return std::wstring(work);
    return std::wstring(TrimBlanksAndControls(work.substr(0, end)));
}

std::wstring DecodeManifestBlock(std::wstring_view block, int key) {
    std::string scrambled = NarrowLatin1(block);
    for (char& byte : scrambled) byte = static_cast<char>(static_cast<unsigned char>(byte) + key);
    return NormaliseLines(WidenLatin1(DecodeBase64(scrambled)));
}

std::wstring DecodeManifestPage(std::wstring_view page, int key) { return DecodeManifestBlock(ExtractManifestBlock(page), key); }

std::optional<std::wstring> FindManifestValue(std::wstring_view manifestText, std::wstring_view key) {
    const size_t at = manifestText.find(key);
    if (at == std::wstring_view::npos) return std::nullopt;
    return std::wstring(TrimBlanksAndControls(RestOfLine(manifestText, at + key.size())));
}

bool HoldsManifestKeys(std::wstring_view manifestText) {
    // "ver=" stands in for "kelvanever=" too, and "site" for every mirror's key.
    constexpr std::wstring_view kKeys[] = {kCountKey, kMirrorKeyPrefix, kReadmeKey, kMd5Key, kVerKey};
    return std::any_of(std::begin(kKeys), std::end(kKeys),
                       [&](std::wstring_view key) { return manifestText.find(key) != std::wstring_view::npos; });
}

int32_t ManifestInteger(std::wstring_view key, std::wstring_view value) {
    if (const auto number = ParseInt32(value)) return *number;
    throw ConversionError(L"更新情報の \"" + std::wstring(key) + L"\" の値が正しくありません: " + InvalidIntegerMessage(value));
}

int32_t DrawMirrorNumber(int32_t count, uint32_t draw) {
    if (count <= 0) return 0;
    const uint64_t choices = static_cast<uint64_t>(count) + 1;
    return static_cast<int32_t>((choices * draw) >> 32);
}

bool PickMirror(std::wstring_view manifestText, int32_t count, uint32_t draw, ChosenMirror& mirror) {
    const int32_t number = DrawMirrorNumber(count, draw);
    const auto value = FindManifestValue(manifestText, MirrorKey(number));
    if (!value) return false;
    const MirrorLine line = ReadMirrorValue(number, *value, value->find(L','));
    mirror.B2EXERef = line.referer;
    mirror.B2EXEURL = line.url;
    mirror.B2EXEName = line.name;
    return true;
}

void ParseManifest(std::wstring_view manifestText, UpdateManifest& manifest) {
    manifest.Count = 0;
    manifest.ReadmeURL.clear();
    manifest.VerDisplay.clear();
    manifest.KelvaneVer = L"0";

    if (const auto count = FindManifestValue(manifestText, kCountKey)) manifest.Count = ManifestInteger(kCountKey, *count);
    if (auto readme = FindManifestValue(manifestText, kReadmeKey)) manifest.ReadmeURL = std::move(*readme);
    if (auto md5 = FindManifestValue(manifestText, kMd5Key)) manifest.MD5Def = std::move(*md5);

    if (const size_t ver = manifestText.find(kVerKey); ver != std::wstring_view::npos) {
        const size_t start = ver + kVerKey.size();
        const size_t colon = manifestText.find(L':', start);
        if (colon == std::wstring_view::npos) {
            manifest.VerDisplay = TrimBlanksAndControls(RestOfLine(manifestText, start));
            manifest.VerDef.clear();
        } else {
            manifest.VerDisplay = TrimBlanksAndControls(manifestText.substr(start, colon - start));
            manifest.VerDef = TrimBlanksAndControls(RestOfLine(manifestText, colon + 1));
        }
    }

    if (auto b2md5 = FindManifestValue(manifestText, kB2Md5Key)) manifest.B2MD5Def = std::move(*b2md5);
    if (auto kelvaneVer = FindManifestValue(manifestText, kKelvaneVerKey)) manifest.KelvaneVer = std::move(*kelvaneVer);
}

std::wstring_view MirrorFileName(std::wstring_view url) {
    // Only a name of at most kMaxFileNameLength characters can be usable, so the search for the
    // "/" looks no further back: a long address without one costs no more than a short one.
    const size_t searched = std::min(url.size(), kMaxFileNameLength + 1);
    const std::wstring_view tail = url.substr(url.size() - searched);
    const size_t slash = tail.rfind(L'/');
    return slash == std::wstring_view::npos ? url : tail.substr(slash + 1);
}

std::vector<MirrorLine> ListMirrors(std::wstring_view manifestText, int32_t count) {
    // The draw of a negative count is mirror 0.
    count = std::max(count, 0);
    // The first key met for a number is the one PickMirror finds.
    std::map<int32_t, MirrorLine> firstLines;
    ForwardValueReader reader(manifestText);
    for (size_t at = manifestText.find(kMirrorKeyPrefix); at != std::wstring_view::npos;
         at = manifestText.find(kMirrorKeyPrefix, at + 1)) {
        const auto key = ReadMirrorKey(manifestText, at);
        if (!key || key->number > count || firstLines.contains(key->number)) continue;
        const std::wstring_view value = reader.ValueAt(key->valueStart);
        firstLines.emplace(key->number, ReadMirrorValue(key->number, value, reader.CommaIn(value)));
    }
    std::vector<MirrorLine> mirrors;
    mirrors.reserve(firstLines.size());
    for (const auto& [number, mirror] : firstLines) mirrors.push_back(mirror);
    return mirrors;
}

}  // namespace kelvane
