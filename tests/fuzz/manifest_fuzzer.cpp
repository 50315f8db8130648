// libFuzzer target over the whole manifest codec, the page rules and the publisher's page writer.
// Every input is read three ways, with the scrambler key (0 to 9) and the mirror draw its first
// bytes name:
// - as a manifest page and as a manifest text: neither may crash, overflow or hang, nor cost more
//   than linear time (the processor time of the codec's calls on an input is held to a budget
//   linear in its size), and every mirror that ListMirrors gives must be the line that an index
//   of this harness's own finds, and the one PickMirror picks;
// - as a manifest text put into a page: the page must decode to that text, its lines ended by CR LF;
// - as the fields of a release: a page that make accepts must read back in the plug-in exactly as
//   given, and be one the plug-in acts on.
#include <time.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/installer_file_name.h"
#include "common/latin1.h"
#include "manifest/manifest_page.h"
#include "manifest/manifest_rules.h"
#include "manifest/manifest_signature.h"
#include "manifest/update_manifest.h"
#include "tools/manifest_inspection.h"

namespace {

using namespace kelvane;

// The processor time the codec's calls may take on an input: linear in its size. Their linear
// passes over the largest input (1 MiB) take a third of it here, a cost that grows with the
// square of the size takes minutes.
constexpr double kFixedBudgetMs = 50;
constexpr double kBudgetMsPerKiB = 2;
// PickMirror looks for each key from the text's start: checking every mirror with it costs mirrors
// times length, which is kept within this many characters; beyond it, the first and last mirror.
constexpr size_t kPickBudget = size_t{1} << 24;

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The processor time of the codec's calls on the current input, not the checks of this harness.
double codecMs = 0;

template <class Call>
decltype(auto) Timed(Call&& call) {
    struct Clock {
        double start = ThreadMilliseconds();
        ~Clock() { codecMs += ThreadMilliseconds() - start; }
    } clock;
    return call();
}

// A draw that makes PickMirror choose mirror n out of 0 to count.
uint32_t DrawFor(int32_t n, int32_t count) {
    if (count <= 0) return 0;
    const uint64_t choices = static_cast<uint64_t>(count) + 1;
    return static_cast<uint32_t>(((static_cast<uint64_t>(n) << 32) + choices - 1) / choices);
}

bool SameView(std::wstring_view a, std::wstring_view b) { return a.size() == b.size() && (a.empty() || a.data() == b.data()); }

// The mirror lines of a manifest text as this harness reads them, in one pass with tables of
// where each line, comma and "/" lies: the first "siteN=" of each canonical N from 0 to count
// (anywhere in the text), its value up to the next line feed with blanks and control characters
// trimmed, split at its first comma, the name after the address's last "/" when usable.
class MirrorIndex {
public:
    MirrorIndex(std::wstring_view text, int32_t count) : text_(text) {
        const size_t n = text.size();
        lineEnd_.resize(n + 1, n);
        nextComma_.resize(n + 1, n);
        for (size_t i = n; i-- > 0;) {
            lineEnd_[i] = text[i] == L'\n' ? i : lineEnd_[i + 1];
            nextComma_[i] = text[i] == L',' ? i : nextComma_[i + 1];
        }
        significantEnd_.resize(n + 1, 0);
        slashEnd_.resize(n + 1, 0);
        for (size_t i = 0; i < n; ++i) {
            significantEnd_[i + 1] = text[i] > L' ' ? i + 1 : significantEnd_[i];
            slashEnd_[i + 1] = text[i] == L'/' ? i + 1 : slashEnd_[i];
        }
        for (size_t at = 0; at + 4 < n; ++at) {
            if (text.substr(at, 4) != L"site") continue;
            size_t end = at + 4;
            while (end < n && text[end] >= L'0' && text[end] <= L'9') ++end;
            const std::wstring_view digits = text.substr(at + 4, end - at - 4);
            if (digits.empty() || end == n || text[end] != L'=' || digits.size() > 10 || (digits.size() > 1 && digits[0] == L'0'))
                continue;
            const int64_t number = std::stoll(std::wstring(digits));
            if (number > std::max(count, 0) || lines_.contains(number)) continue;
            lines_.emplace(number, LineAt(static_cast<int32_t>(number), end + 1));
        }
    }

    const std::map<int64_t, MirrorLine>& Lines() const { return lines_; }

private:
    MirrorLine LineAt(int32_t number, size_t start) const {
        const size_t lineEnd = lineEnd_[start];
        while (start < lineEnd && text_[start] <= L' ') ++start;
        const size_t end = std::max(start, significantEnd_[lineEnd]);
        MirrorLine line{number, {}, text_.substr(start, end - start), {}};
        if (const size_t comma = nextComma_[start]; comma < end) {
            line.referer = text_.substr(start, comma - start);
            line.url = text_.substr(comma + 1, end - comma - 1);
        }
        const size_t urlStart = static_cast<size_t>(line.url.data() - text_.data());
        const size_t nameStart = std::max(slashEnd_[end], urlStart);
        const std::wstring_view name = text_.substr(nameStart, end - nameStart);
        if (IsUsableInstallerFileName(name)) line.name = name;
        return line;
    }

    std::wstring_view text_;
    std::vector<size_t> lineEnd_, nextComma_, significantEnd_, slashEnd_;
    std::map<int64_t, MirrorLine> lines_;
};

void CheckEveryMirror(std::wstring_view text, int32_t count, const std::vector<MirrorLine>& mirrors) {
    const MirrorIndex index(text, count);
    Require(mirrors.size() == index.Lines().size(), "ListMirrors and the index differ in number");
    auto expected = index.Lines().begin();
    for (const MirrorLine& mirror : mirrors) {
        const MirrorLine& line = (expected++)->second;
        Require(mirror.number == line.number && SameView(mirror.referer, line.referer) && SameView(mirror.url, line.url) &&
                    SameView(mirror.name, line.name),
                "ListMirrors and the index read a mirror differently");
    }
    const bool everyOne = mirrors.size() <= kPickBudget / std::max<size_t>(text.size(), 1);
    for (size_t i = 0; i < mirrors.size(); ++i) {
        if (!everyOne && i != 0 && i + 1 != mirrors.size()) continue;
        ChosenMirror picked;
        PickMirror(text, count, DrawFor(mirrors[i].number, count), picked);
        Require(picked.B2EXEURL == mirrors[i].url && picked.B2EXERef == mirrors[i].referer && picked.B2EXEName == mirrors[i].name,
                "PickMirror and ListMirrors read a mirror differently");
    }
}

void Exercise(std::wstring_view manifestText, uint32_t draw) {
    Timed([&] { return ReadManifestSignature(manifestText); });
    UpdateManifest manifest;
    ChosenMirror mirror;
    try {
        Timed([&] {
            ParseManifest(manifestText, manifest);
            PickMirror(manifestText, manifest.Count, draw, mirror);
            ManifestInteger(L"kelvanever=", manifest.KelvaneVer);
            ManifestInteger(L"ver=", manifest.VerDef);
        });
    } catch (const ConversionError&) {
        return;
    }
    Require(mirror.B2EXEName.empty() || IsUsableInstallerFileName(mirror.B2EXEName), "an unusable installer name was chosen");

    const std::vector<MirrorLine> mirrors = Timed([&] { return ListMirrors(manifestText, manifest.Count); });
    const bool anyUsable = std::any_of(mirrors.begin(), mirrors.end(), [](const MirrorLine& m) { return !m.name.empty(); });
    const bool digestsAreText = IsDigestText(manifest.MD5Def) && IsDigestText(manifest.B2MD5Def);
    Require(Timed([&] { return FindUnusablePageValue(manifest, manifestText); }).has_value() != (anyUsable && digestsAreText),
            "the page check disagrees with the mirrors and digests");
    CheckEveryMirror(manifestText, manifest.Count, mirrors);
}

// The lines of a text as the decoding gives them: a NUL ends the text; CR LF, a lone CR and a
// lone LF each end a line, and every line ends with CR LF.
std::wstring WithCrLfLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::wstring lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            lines += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
            continue;
        }
        lines += L"\r\n";
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    if (!lines.empty() && !lines.ends_with(L"\r\n")) lines += L"\r\n";
    return lines;
}

// ---- Releases made of the input, and what make does with them ---------------------------------

// Mostly a value of the form the field takes, made of the input's bytes; sometimes the bytes alone.
std::string HexDigits(FuzzedDataProvider& input, size_t count) {
    std::string hex;
    for (size_t i = 0; i < count; ++i) hex += "0123456789ABCDEFabcdef"[input.ConsumeIntegralInRange(0, 21)];
    return hex;
}

std::string Field(FuzzedDataProvider& input, std::string (*shaped)(FuzzedDataProvider&)) {
    return input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeRandomLengthString(64) : shaped(input);
}

kelvane::publish::Release ReleaseOf(FuzzedDataProvider& input) {
    kelvane::publish::Release release;
    const auto text = [](FuzzedDataProvider& in) { return in.ConsumeRandomLengthString(24); };
    const auto digest = [](FuzzedDataProvider& in) { return HexDigits(in, in.ConsumeIntegralInRange(0, 8) == 0 ? 31 : 32); };
    const auto number = [](FuzzedDataProvider& in) { return std::to_string(in.ConsumeIntegral<uint32_t>()); };
    const auto address = [](FuzzedDataProvider& in) {
        return "http://" + in.ConsumeRandomLengthString(16) + "/bk" + in.ConsumeRandomLengthString(12);
    };
    const size_t mirrors = input.ConsumeIntegralInRange<size_t>(0, 12);
    for (size_t n = 0; n < mirrors; ++n) release.mirrors.push_back({Field(input, text), Field(input, address)});
    release.readmeUrl = Field(input, address);
    release.installerDigest = Field(input, digest);
    release.versionDisplay = Field(input, text);
    release.versionNumber = Field(input, number);
    release.hostDigest = Field(input, digest);
    release.pluginVersion = Field(input, number);
    return release;
}

// A page make accepts reads back in the plug-in as given, mirror by mirror, and is acted on.
void RoundTrip(FuzzedDataProvider& input, int key) {
    const kelvane::publish::Release release = ReleaseOf(input);
    std::string page;
    try {
        page = kelvane::publish::MakeManifestPage(release, key, nullptr);
    } catch (const std::runtime_error&) {
        return;
    }
    Require(kelvane::publish::InspectManifestPage(page, key) == kelvane::publish::ExpectedFields(release),
            "inspect reads a page that make wrote otherwise");
    const std::wstring text = DecodeManifestPage(WidenLatin1(page), key);
    UpdateManifest manifest;
    ParseManifest(text, manifest);
    Require(manifest.Count == static_cast<int32_t>(release.mirrors.size()) - 1 &&
                NarrowLatin1(manifest.ReadmeURL) == release.readmeUrl &&
                NarrowLatin1(manifest.MD5Def) == release.installerDigest &&
                NarrowLatin1(manifest.VerDisplay) == release.versionDisplay &&
                NarrowLatin1(manifest.VerDef) == release.versionNumber && NarrowLatin1(manifest.B2MD5Def) == release.hostDigest &&
                NarrowLatin1(manifest.KelvaneVer) == release.pluginVersion,
            "the plug-in reads a field of a page that make wrote otherwise");
    Require(!FindUnusablePageValue(manifest, text).has_value(), "the plug-in refuses a page that make wrote");
    for (size_t n = 0; n < release.mirrors.size(); ++n) {
        ChosenMirror mirror;
        Require(PickMirror(text, manifest.Count, DrawFor(static_cast<int32_t>(n), manifest.Count), mirror) &&
                    NarrowLatin1(mirror.B2EXERef) == release.mirrors[n].referer &&
                    NarrowLatin1(mirror.B2EXEURL) == release.mirrors[n].url && !mirror.B2EXEName.empty(),
                "the plug-in picks a mirror of a page that make wrote otherwise");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int key = size >= 1 ? data[0] % 10 : 0;
    const uint32_t draw = size >= 4 ? static_cast<uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3] : 0;

    codecMs = 0;
    const std::wstring page = WidenLatin1(bytes);
    Exercise(Timed([&] { return DecodeManifestPage(page, key); }), draw);
    Exercise(page, draw);
    const std::string written = Timed([&] { return kelvane::publish::WriteManifestPage(bytes, key); });
    Require(Timed([&] { return DecodeManifestPage(WidenLatin1(written), key); }) == WithCrLfLines(bytes),
            "a manifest text put into a page decodes otherwise");
    if (codecMs > kFixedBudgetMs + kBudgetMsPerKiB * static_cast<double>(size) / 1024) {
        std::fprintf(stderr, "fuzz finding: %zu bytes took the codec %.0f ms of processor time\n", size, codecMs);
        std::abort();
    }

    FuzzedDataProvider input(data, size);
    RoundTrip(input, key);
    return 0;
}
