// libFuzzer target over the whole manifest codec and the page rules: a hostile page, or a
// hostile manifest text, must neither crash, overflow nor hang, nor cost more than linear time
// (the run's per-input time limit is far above what a linear pass over the largest input
// takes), and the mirror listing must agree with PickMirror and the page check.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/latin1.h"
#include "common/installer_file_name.h"
#include "common/manifest_rules.h"
#include "common/update_manifest.h"

namespace {

constexpr int kKey = 7;

// A draw that makes PickMirror choose mirror n out of 0 to count.
uint32_t DrawFor(int32_t n, int32_t count) {
    if (count <= 0) return 0;
    const uint64_t choices = static_cast<uint64_t>(count) + 1;
    return static_cast<uint32_t>(((static_cast<uint64_t>(n) << 32) + choices - 1) / choices);
}

void Exercise(std::wstring_view manifestText, uint32_t draw) {
    using namespace kelvane;
    UpdateManifest manifest;
    try {
        ParseManifest(manifestText, draw, L"C:\\Data\\", manifest);
        ManifestInteger(L"kelvanever=", manifest.KelvaneVer);
        ManifestInteger(L"ver=", manifest.VerDef);
    } catch (const ConversionError&) {
        return;
    }
    if (!manifest.B2EXEName.empty() && !IsUsableInstallerFileName(manifest.B2EXEName)) std::abort();
    if (HasUsableMirror(manifest) != !manifest.B2EXEName.empty()) std::abort();

    const std::vector<MirrorLine> mirrors = ListMirrors(manifestText, manifest.Count);
    const bool anyUsable = std::any_of(mirrors.begin(), mirrors.end(), [](const MirrorLine& m) { return !m.name.empty(); });
    const bool digestsAreText = IsDigestText(manifest.MD5Def) && IsDigestText(manifest.B2MD5Def);
    if (FindUnusablePageValue(manifest, manifestText).has_value() == (anyUsable && digestsAreText)) std::abort();

    int checked = 0;
    for (const MirrorLine& mirror : mirrors) {
        if (++checked > 4) break;
        UpdateManifest picked;
        picked.Count = manifest.Count;
        PickMirror(manifestText, DrawFor(mirror.number, manifest.Count), L"C:\\Data\\", picked);
        if (picked.B2EXEURL != mirror.url || picked.B2EXERef != mirror.referer || picked.B2EXEName != mirror.name)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const uint32_t draw = size >= 4 ? static_cast<uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3] : 0;
    const std::wstring page = kelvane::WidenLatin1(bytes);
    Exercise(kelvane::DecodeManifestPage(page, kKey), draw);
    Exercise(page, draw);
    return 0;
}
