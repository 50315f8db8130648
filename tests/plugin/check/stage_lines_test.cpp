#include "plugin/check/stage_lines.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace kelvane {
namespace {

// The words are the window's to show; what the display needs is a name for each stage that
// tells it from the others.
TEST(StageLines, StartWithFourStagesOfTheirOwnNamesPlainAndWithoutMarks) {
    const StageLines lines;
    std::set<std::wstring> names;
    for (int i = 0; i < StageLines::kCount; ++i) {
        EXPECT_FALSE(lines[i].text.empty()) << i;
        EXPECT_TRUE(names.insert(lines[i].text).second) << i;
        EXPECT_EQ(lines[i].style, StageStyle::Plain);
        EXPECT_EQ(lines[i].mark, StageMark::None);
    }
}

// The sequence a check goes through: each stage finished, the next one current.
TEST(StageLines, SetStyleKeepsTheOtherLinesAndSetExclusiveClearsThem) {
    StageLines lines;
    lines.SetExclusive(0, StageStyle::Bold, StageMark::Current);
    lines.SetStyle(0, StageStyle::Plain, StageMark::Finished);
    lines.SetStyle(1, StageStyle::Bold, StageMark::Current);
    EXPECT_EQ(lines[0].mark, StageMark::Finished);
    EXPECT_EQ(lines[1].style, StageStyle::Bold);
    EXPECT_EQ(lines[1].mark, StageMark::Current);

    lines.SetExclusive(2, StageStyle::Bold, StageMark::Current);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(lines[i].style, StageStyle::Plain) << i;
        EXPECT_EQ(lines[i].mark, StageMark::None) << i;
    }
    EXPECT_EQ(lines[2].style, StageStyle::Bold);
    EXPECT_EQ(lines[2].mark, StageMark::Current);
}

TEST(StageLines, ALineOutsideTheFourIsAnErrorAndChangesNothing) {
    StageLines lines;
    lines.SetStyle(1, StageStyle::Bold, StageMark::Current);
    for (int line : {-1, 4}) {
        EXPECT_THROW(lines.SetExclusive(line, StageStyle::Bold, StageMark::Finished), std::out_of_range) << line;
        EXPECT_THROW(lines.SetStyle(line, StageStyle::Bold, StageMark::Finished), std::out_of_range) << line;
        EXPECT_THROW(static_cast<void>(lines[line]), std::out_of_range) << line;
    }
    EXPECT_EQ(lines[1].mark, StageMark::Current);  // the failed SetExclusive cleared nothing
}

}  // namespace
}  // namespace kelvane
