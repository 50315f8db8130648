// The content of the stage display: four lines, each with a font style and an optional mark.
// Kept apart from the drawing so that the rules are plain C++.
#pragma once

#include <array>
#include <string>

namespace kelvane {

enum class StageStyle { Plain, Bold };

// Indexes into the window's two marks, or none.
enum class StageMark { None = -1, Current = 0, Finished = 1 };

struct StageLine {
    std::wstring text;
    StageStyle style = StageStyle::Plain;
    StageMark mark = StageMark::None;
};

class StageLines {
public:
    static constexpr int kCount = 4;

    // The four stages of a check, all plain without a mark.
    StageLines();

    // Every line back to plain without a mark, then one line given a style and a mark.
    void SetExclusive(int line, StageStyle style, StageMark mark);
    // One line given a style and a mark, the others untouched.
    void SetStyle(int line, StageStyle style, StageMark mark);

    // A line number outside 0 to 3 throws std::out_of_range.
    const StageLine& operator[](int line) const;

private:
    StageLine& At(int line);

    std::array<StageLine, kCount> lines_;
};

}  // namespace kelvane
