/*
 * Holds the four stage lines and changes their style and mark. Every access goes through At, which
 * rejects an index outside 0 to 3.
 */
#include "plugin/check/stage_lines.h"

#include <stdexcept>

namespace kelvane {

// The texts in stage order, 0 to 3; each style and mark starts at StageLine's default.
StageLines::StageLines()
    : lines_{{{L"Verチェック中..."}, {L"ダウンロード中..."}, {L"MD5チェック中..."}, {L"インストール中..."}}} {}

void StageLines::SetExclusive(int line, StageStyle style, StageMark mark) {
    StageLine& chosen = At(line);  // checked before anything changes
    for (StageLine& each : lines_) {
        each.style = StageStyle::Plain;
        each.mark = StageMark::None;
    }
    chosen.style = style;
    chosen.mark = mark;
}

void StageLines::SetStyle(int line, StageStyle style, StageMark mark) {
    StageLine& chosen = At(line);
    chosen.style = style;
    chosen.mark = mark;
}

// The const index reuses At's range check through const_cast; At itself writes nothing.
const StageLine& StageLines::operator[](int line) const { return const_cast<StageLines&>(*this).At(line); }

StageLine& StageLines::At(int line) {
    if (line < 0 || line >= kCount) {
        throw std::out_of_range("stage display line " + std::to_string(line) + " does not exist");
    }
    return lines_[static_cast<std::size_t>(line)];
}

}  // namespace kelvane
