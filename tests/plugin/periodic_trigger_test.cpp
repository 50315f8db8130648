// The periodic trigger as the host's minutes drive it: when it checks, and when it stays off.
#include <gtest/gtest.h>

#include "plugin/window/form1_controls.h"
#include "tests/plugin/check_fixture.h"

namespace kelvane::testing_host {
namespace {

using namespace form1;

class PeriodicTrigger : public CheckTest {
protected:
    void SetUp() override {
        CheckTest::SetUp();
        ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", std::to_wstring(kWinningDraw).c_str());
    }

    // The host's minutes, then the state once whatever they started has ended.
    HostRun Minutes(int count, const std::vector<std::wstring>& answers = {}) {
        std::vector<std::wstring> script(static_cast<size_t>(count), L"minute");
        script.insert(script.end(), answers.begin(), answers.end());
        script.insert(script.end(), {L"settle", L"dump", L"close"});
        return Run(script);
    }

    void PublishUpToDatePage() {
        ManifestPage page = NewerHostPage();
        page.ver = std::string("2.65:") + kOldHostNumber;
        Publish(page);
    }

    size_t PageRequests() const { return served->RequestsFor("ver/kelvane.html"); }
};

TEST_F(PeriodicTrigger, TheFirstMinuteNeverChecksAndOnlyTheWinningDrawDoes) {
    PublishUpToDatePage();
    Minutes(1);
    EXPECT_EQ(PageRequests(), 0u);

    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", std::to_wstring(kWinningDraw - 1).c_str());
    Minutes(4);
    EXPECT_EQ(PageRequests(), 0u);

    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", std::to_wstring(kWinningDraw).c_str());
    const HostRun run = Minutes(2);
    EXPECT_EQ(PageRequests(), 1u);
    ExpectWindow(
        run, {.status = L"最新VerのBecky!(2.65)であろうと思われます。\r\nKelvaneはBecky!の新しい更新がないか定期的に確認します。",
              .windowShown = false});
}

TEST_F(PeriodicTrigger, AnUpToDateHostLatchesTheTriggerUntilTheNextStart) {
    PublishUpToDatePage();
    Minutes(6);
    EXPECT_EQ(PageRequests(), 1u);
    Minutes(3);  // a new start of the plug-in lets it check again
    EXPECT_EQ(PageRequests(), 2u);
}

TEST_F(PeriodicTrigger, ADeclinedInstallLatchesTheTrigger) {
    Publish(NewerHostPage());
    const HostRun run = Minutes(2, {Answer(kReleaseNotesCaption, kNo), Answer(kInstallCaption, kNo), L"minute", L"minute"});
    EXPECT_EQ(PageRequests(), 1u);
    ExpectWindow(run, {.status = L"インストールを中止しました。", .windowShown = false});
    EXPECT_EQ(Setting(L"Set", L"CheckTime"), kTodayStamp);
}

TEST_F(PeriodicTrigger, AFailedFetchLeavesTheTriggerToTryAgain) {
    // No page: every draw from the second minute on fetches. Each minute comes once the check
    // before it has ended: a minute during a check (a first fetch that asks for the system's
    // proxy outlasts the script's tick) is rightly passed over.
    const HostRun run =
        Run({L"minute", L"settle", L"minute", L"settle", L"minute", L"settle", L"minute", L"settle", L"dump", L"close"});
    EXPECT_EQ(PageRequests(), 3u) << run.Text();
}

TEST_F(PeriodicTrigger, IsDueOnlyOnceTheChosenDaysHavePassed) {
    PublishUpToDatePage();
    WriteSetting(L"Set", L"CheckTime", L"1568931840");  // 2026-12-04
    WriteSetting(L"Set", L"DayCheck", L"0");            // every 7 days: due from 2026-12-11
    ::SetEnvironmentVariableW(L"KELVANE_TEST_TODAY", L"2026-12-10");
    Minutes(3);
    EXPECT_EQ(PageRequests(), 0u);
    ::SetEnvironmentVariableW(L"KELVANE_TEST_TODAY", L"2026-12-11");
    Minutes(2);
    EXPECT_EQ(PageRequests(), 1u);
}

TEST_F(PeriodicTrigger, StaysSilentWithoutAnIntervalOrWithPeriodicCheckingOff) {
    PublishUpToDatePage();
    WriteSetting(L"Set", L"DayCheck", L"9");  // no entry chosen
    HostRun run = Minutes(3);
    EXPECT_EQ(PageRequests(), 0u);
    ExpectWindow(run, {.status = L""});  // nothing reported either

    WriteSetting(L"Set", L"DayCheck", L"0");
    WriteSetting(L"Set", L"EveryCheck", L"0");
    Minutes(3);
    EXPECT_EQ(PageRequests(), 0u);
}

TEST_F(PeriodicTrigger, AnAcceptedInstallShowsTheHiddenWindowWithTheSettingsHidden) {
    Publish(NewerHostPage());
    const HostRun run = Minutes(2, {Answer(kReleaseNotesCaption, kNo), Answer(kInstallCaption, kYes)});
    ExpectWindow(run, {.settingsShown = false,
                       .checkEnabled = true,
                       .stageShown = true,
                       .status = L"インストール中です。",
                       .windowShown = true});
    EXPECT_FALSE(UpdaterCommandLine().empty());
}

}  // namespace
}  // namespace kelvane::testing_host
