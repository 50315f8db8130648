/*
 * Tests the small rules a check applies. These cover the date stamp packed from a calendar date,
 * which plug-in and host version numbers count as newer, when a timer check stays quiet, the
 * up-to-date message texts, and the path the installer is saved under. Each rule is a pure
 * function of its inputs, so each test is a table of cases.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "build_settings.h"
#include "plugin/check/check_flow.h"
#include "plugin/check/file_date_stamp.h"

namespace kelvane {
namespace {

int32_t Stamp(int year, int month, int day) { return FileDateStamp({year, month, day}); }

// The stamp is ((year − 1980) << 9 | month << 5 | day) << 16. For 2026-12-16 that is (46 × 512 +
// 384 + 16) = 0x5D90, giving 0x5D900000. Years from 2044 on set the sign bit, and dates outside
// 1980–2107 give 0.
TEST(FileDateStamp, PacksTheDateIntoTheUpperHalfAndWrapsFrom2044) {
    const struct {
        CalendarDate date;
        int32_t stamp;
    } cases[] = {
        {{1980, 1, 1}, 0x00210000},
        {{2026, 12, 16}, static_cast<int32_t>(0x5D900000u)},
        {{2043, 12, 31}, static_cast<int32_t>(0x7F9F0000u)},
        {{2044, 1, 1}, static_cast<int32_t>(0x80210000u)},  // negative from here on
        {{2107, 12, 31}, static_cast<int32_t>(0xFF9F0000u)},
        {{1979, 12, 31}, 0},
        {{2108, 1, 1}, 0},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(FileDateStamp(row.date), row.stamp) << row.date.year << "-" << row.date.month << "-" << row.date.day;
    }
    EXPECT_LT(Stamp(2044, 6, 1), 0);
}

TEST(CheckFlow, ComparesVersionsAsNumbers) {
    const int32_t own = settings::kPluginVersionNumber;
    // Only a plugin number strictly above this build's own version counts as newer.
    for (const int32_t plugin : {0, 1, own - 1, own}) EXPECT_FALSE(IsNewerPlugin(plugin)) << plugin;
    EXPECT_TRUE(IsNewerPlugin(own + 1));

    // Host versions are compared as integers, so nine-digit 121000001 beats 2700000 even though
    // its text would sort lower.
    const struct {
        int32_t installed, newest;
        bool newer;
    } hosts[] = {
        {2650300, 2700000, true},
        {2700000, 2700000, false},  // equal counts as up to date
        {2700000, 2650300, false},
        {2650300, 121000001, true},  // a nine-digit VersionNumber
    };
    for (const auto& row : hosts) EXPECT_EQ(IsNewerHost(row.installed, row.newest), row.newer) << row.newest;
}

// A check stays quiet only when the last answer was a decline with the tick and the stored Confirm
// is at least the newest version. A newer version, or a Confirm still at 1, asks again.
TEST(CheckFlow, ATimerCheckStaysQuietOnlyAfterADeclineWithTheTick) {
    const struct {
        int32_t confirm, newest;
        bool declinedWithTick;
        bool quiet;
    } cases[] = {
        {2700000, 2700000, true, true},   {2800000, 2700000, true, true},
        {2700000, 2700000, false, false},  // Yes with the tick, or no tick: asks again
        {1, 2700000, true, false},         // first check: Confirm still 1
        {2650300, 2700000, true, false},   // a newer version than the one declined
    };
    for (const auto& row : cases) {
        EXPECT_EQ(StaysQuiet(row.confirm, row.newest, row.declinedWithTick), row.quiet)
            << row.confirm << " " << row.declinedWithTick;
    }
}

TEST(CheckFlow, UpToDateTextsAddThePeriodicSentenceOnlyWhenPeriodicCheckingIsOn) {
    // The periodic-check sentence is added after a CR LF only when the second argument is true.
    EXPECT_EQ(check_text::UpToDate(L"2.70", false), L"最新VerのBecky!(2.70)であろうと思われます。");
    EXPECT_EQ(check_text::UpToDate(L"2.70", true),
              L"最新VerのBecky!(2.70)であろうと思われます。\r\nKelvaneはBecky!の新しい更新がないか定期的に確認します。");
    EXPECT_EQ(check_text::QuietlyUpToDate(L"2.70", false), L"最新VerのBecky!は(2.70)であろうと思われます。");
}

// The installer goes into the data folder under the picked mirror's own name, and only under a
// name the updater runs.
TEST(CheckFlow, SavesTheInstallerUnderTheMirrorsNameOnlyWhenItIsUsable) {
    // The installer path is the data folder plus the picked mirror's name. Names that parse to
    // empty give an empty path, and that includes a differently cased "Bk270.exe".
    const struct {
        const char* what;
        std::wstring_view manifestText;
        std::wstring_view path;
    } cases[] = {
        {"usable name", L"site0=r,http://mirror0.example/files/bk270.exe\r\n", L"C:\\Data\\Kelvane\\bk270.exe"},
        {"unsafe name: no download path", L"site0=r,http://a/Kelvane.ini\r\n", L""},
        {"name the updater refuses: no download path", L"site0=r,http://a/Bk270.exe\r\n", L""},
    };
    for (const auto& c : cases) {
        ChosenMirror mirror;
        ASSERT_TRUE(PickMirror(c.manifestText, 0, 0, mirror)) << c.what;
        EXPECT_EQ(InstallerPath(L"C:\\Data\\Kelvane\\", mirror), c.path) << c.what;
    }
}

}  // namespace
}  // namespace kelvane
