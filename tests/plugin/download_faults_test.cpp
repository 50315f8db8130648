// Mirrors that misbehave, and a host that closes in the middle of a check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "common/unique_handle.h"
#include "plugin/window/form1_controls.h"
#include "tests/plugin/check_fixture.h"
#include "tests/support/answer_watch.h"

namespace kelvane::testing_host {
namespace {

namespace fs = std::filesystem;
using namespace form1;
using ::testing::HasSubstr;

class Mirrors : public MirrorTest {
protected:
    // Mirror 0 breaks off mid-body and the retry's draw then picks mirror 1, which serves
    // nextFile: what arrived is kept under the name of the mirror that sent it.
    void ExpectBrokenOffPartKeptUnderItsMirrorsName(const std::string& nextFile) {
        ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS",
                                  (std::to_wstring(DrawForMirror(0, 1)) + L"," + std::to_wstring(DrawForMirror(1, 1))).c_str());
        if (!nextFile.empty()) served->Put(nextFile, installer);
        const std::string next = "http://mirror1.example/," + served->Url(nextFile);
        ExpectPartOfTheInstallerRefused(DownloadFrom({Mirror("drop/", 0), next}, "1", {Answer(kPlainCaption, kOk)}));
        EXPECT_EQ(served->RequestsFor("bk270.exe"), 1u);
        // The page that vouched for the part goes under the same name, never the next draw's.
        EXPECT_TRUE(fs::exists(AppPath() / "bk270.exe.page.txt"));
        if (!nextFile.empty()) {
            EXPECT_FALSE(fs::exists(AppPath() / nextFile));
            EXPECT_FALSE(fs::exists(AppPath() / (nextFile + ".page.txt")));
        }
    }
};

const std::wstring kGiveUp = Answer(kPlainCaption, kOk);

TEST_F(Mirrors, ARetrySendsTheNewMirrorsReferer) {
    ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS",
                              (std::to_wstring(DrawForMirror(0, 1)) + L"," + std::to_wstring(DrawForMirror(1, 1))).c_str());
    DownloadFrom({Mirror("status/503/", 0), Mirror("", 1)}, "1", {});
    const std::vector<std::wstring> requests = served->Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_THAT(requests[requests.size() - 2], HasSubstr(L"status/503/")) << requests[requests.size() - 2];
    EXPECT_THAT(requests[requests.size() - 2], HasSubstr(L"\thttp://mirror0.example/"));
    EXPECT_THAT(requests.back(), HasSubstr(L"\thttp://mirror1.example/"));
    EXPECT_FALSE(UpdaterCommandLine().empty());
}

TEST_F(Mirrors, EmptyBodiesForeverEndLikeADeadMirror) { ExpectGivenUpAfter(DownloadFrom({Mirror("empty/")}, "0", {kGiveUp}), 3); }

TEST_F(Mirrors, AHugeCountWithOneDeadMirrorEnds) {
    ExpectGivenUpAfter(DownloadFrom({Mirror("status/404/")}, "2147483647", {kGiveUp}), 3);
}

TEST_F(Mirrors, AMirrorThatBreaksOffMidBodyLeavesPartOfTheInstallerWhichTheDigestRefuses) {
    ExpectPartOfTheInstallerRefused(DownloadFrom({Mirror("drop/")}, "0", {Answer(kPlainCaption, kOk)}));
}

TEST_F(Mirrors, APartThatBrokeOffKeepsItsMirrorsNameWhenTheNextDrawNamesAnotherFile) {
    ExpectBrokenOffPartKeptUnderItsMirrorsName("bk270-other.exe");
}

TEST_F(Mirrors, APartThatBrokeOffKeepsItsMirrorsNameWhenTheNextDrawHasNoUsableName) {
    ExpectBrokenOffPartKeptUnderItsMirrorsName("");
}

// Between attempts the download pauses 1 s, then 2 s, and before the hand-off 2 s: all the while
// the host's window answers another program's messages at once.
TEST_F(Mirrors, TheWindowAnswersDuringThePausesBetweenAttemptsAndBeforeTheHandOff) {
    struct Case {
        const char* what;
        std::vector<std::string> sites;
        std::wstring draws;
        std::vector<std::wstring> answers;
        std::vector<ULONGLONG> pausesMs;  // before each attempt after the first
        bool handsOff;
    } const cases[] = {
        {"three 504s", {Mirror("status/504/")}, L"", {kGiveUp}, {1000, 2000}, false},
        {"a 503, then a mirror that serves",
         {Mirror("status/503/", 0), Mirror("", 1)},
         std::to_wstring(DrawForMirror(0, 1)) + L"," + std::to_wstring(DrawForMirror(1, 1)),
         {},
         {1000},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::SetEnvironmentVariableW(L"KELVANE_TEST_DRAWS", c.draws.empty() ? nullptr : c.draws.c_str());
        // When each attempt reached the server, as another thread sees the server's log grow.
        std::vector<ULONGLONG> arrivals;
        std::atomic<bool> done{false};
        std::thread watcher([&, seen = served->RequestsFor("bk270.exe")]() mutable {
            for (; !done; ::Sleep(10)) {
                const size_t now = served->RequestsFor("bk270.exe");
                for (; seen < now; ++seen) arrivals.push_back(::GetTickCount64());
            }
        });
        HostRun run;
        std::vector<testing::AnswerWatch::Answer> answers;
        {
            const testing::AnswerWatch watch(sandbox->Root());
            run = DownloadFrom(c.sites, c.sites.size() == 1 ? "0" : "1", c.answers);
            answers = watch.Answers();
        }
        done = true;
        watcher.join();

        EXPECT_FALSE(run.Has({L"watchdog"})) << run.Text();
        ASSERT_EQ(arrivals.size(), c.pausesMs.size() + 1) << run.Text();
        for (size_t i = 0; i < c.pausesMs.size(); ++i) {
            const ULONGLONG gap = arrivals[i + 1] - arrivals[i];
            EXPECT_GE(gap + 50, c.pausesMs[i]) << "pause " << i;
            EXPECT_LT(gap, c.pausesMs[i] + 1500) << "pause " << i;
            // Asked all through the pause, and answered at once each time.
            size_t asked = 0;
            for (const auto& answer : answers) {
                if (answer.askedAt < arrivals[i] || answer.askedAt >= arrivals[i + 1]) continue;
                ++asked;
                EXPECT_LT(answer.tookMs, 250u) << "pause " << i << ", " << answer.askedAt - arrivals[i] << " ms in";
            }
            EXPECT_GE(asked, c.pausesMs[i] / 100) << "pause " << i;
        }
        if (c.handsOff) {
            // The installer is small: the pause before the hand-off follows its request at once.
            for (const auto& answer : answers) {
                if (answer.askedAt >= arrivals.back() && answer.askedAt < arrivals.back() + 2000) {
                    EXPECT_LT(answer.tookMs, 250u) << "before the hand-off, " << answer.askedAt - arrivals.back() << " ms in";
                }
            }
        }
    }
    EXPECT_FALSE(UpdaterCommandLine().empty());
}

TEST_F(Mirrors, AMirrorThatFallsSilentFailsTheAttemptAfterAMinute) {
    const ULONGLONG start = ::GetTickCount64();
    const HostRun run = DownloadFrom({Mirror("stall/64000/")}, "0", {Answer(kPlainCaption, kOk)}, 100000);
    ExpectPartOfTheInstallerRefused(run);
    EXPECT_GE(::GetTickCount64() - start, 60000u);
}

// Two windows of the mail client, each with the plug-in, may check and download at the same
// moment: each has its own partial file, and both hand over.
TEST_F(Mirrors, TwoHostsDownloadingAtOnceBothHandOver) {
    ManifestPage page = NewerHostPage();
    page.sites = {"r," + served->Url("bk270.exe", "stall/1500/")};
    Publish(page);
    std::vector<std::wstring> script = {std::wstring(L"menu\t") + kCheckCommand};
    for (const std::wstring& step : AcceptInstall()) script.push_back(step);
    script.insert(script.end(), {L"settle", L"dump", L"close"});

    HostRun second;
    std::thread alongside(
        [&] { second = sandbox->Run(script, L"", Launch::Plain, HostSandbox::kDefaultTimeLimitMs, L"second"); });
    const HostRun first = sandbox->Run(script, L"", Launch::Plain, HostSandbox::kDefaultTimeLimitMs, L"first");
    alongside.join();

    for (const HostRun* run : std::initializer_list<const HostRun*>{&first, &second}) {
        EXPECT_FALSE(run->Has({L"crash"})) << run->Text();
        ExpectWindow(*run, {.stageLines = L"plain:finished,plain:finished,plain:finished,bold:current"});
    }
    EXPECT_EQ(served->RequestsFor("bk270.exe"), 2u);
    EXPECT_FALSE(UpdaterCommandLine().empty());
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe", L"bk270.exe", L"bk270.exe.page.txt",
                                                           L"updater-command-line.txt"}));
}

// A host killed mid-download leaves its partial file behind: the next download removes those of
// processes that no longer run, and leaves alone those of running ones and one still held open.
TEST_F(Mirrors, ADownloadRemovesThePartialFilesOfProcessesThatNoLongerRun) {
    // Ids of no process: Windows counts them up in fours from small numbers.
    const std::wstring ofNoProcess = L"Kelvane-download-4294967292.partial";
    const std::wstring heldOpen = L"Kelvane-download-4294967288.partial";
    const std::wstring ofARunningProcess = L"Kelvane-download-" + std::to_wstring(::GetCurrentProcessId()) + L".partial";
    for (const std::wstring& name : {ofNoProcess, heldOpen, ofARunningProcess}) std::ofstream(AppPath() / name) << "part";
    // As a download holds its own file: shared with nobody.
    const UniqueFile held(::CreateFileW((AppPath() / heldOpen).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    Publish(NewerHostPage());

    RunMenuCheck(AcceptInstall());

    EXPECT_FALSE(UpdaterCommandLine().empty());
    std::vector<std::wstring> left = {heldOpen,
                                      ofARunningProcess,
                                      L"Kelvane.ini",
                                      L"Kelvanew.exe",
                                      L"bk270.exe",
                                      L"bk270.exe.page.txt",
                                      L"updater-command-line.txt"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(FilesInAppPath(), left);
}

// ---- The host closing in the middle ----------------------------------------------------------

class HostClosing : public CheckTest {
protected:
    // The host frees the plug-in at once, as the real one does, even with its code on the stack.
    HostRun CloseWhen(const std::vector<std::wstring>& waitFor) {
        std::vector<std::wstring> script = {std::wstring(L"menu\t") + kCheckCommand};
        script.insert(script.end(), waitFor.begin(), waitFor.end());
        script.push_back(L"close");
        HostRun run = Run(script, L"--close-at-once");
        EXPECT_FALSE(run.Has({L"crash"})) << run.Text();
        EXPECT_FALSE(run.Has({L"watchdog"})) << run.Text();
        EXPECT_TRUE(run.Has({L"unload", L"Kelvane.dll"})) << run.Text();
        EXPECT_EQ(UpdaterCommandLine(false), L"");
        return run;
    }
};

TEST_F(HostClosing, DuringAPromptEndsTheCheckWithoutWritingMore) {
    Publish(NewerHostPage());
    CloseWhen({std::wstring(L"awaitdialog\t") + kReleaseNotesCaption});
    EXPECT_EQ(Setting(L"Set", L"CheckTime"), kTodayStamp);  // written before the prompt
    EXPECT_EQ(Setting(L"BeckyVer", L"Confirm"), L"<none>");
    EXPECT_EQ(ConfirmationRecord(), (std::pair{-1, -1}));
}

TEST_F(HostClosing, DuringASlowTransferEndsTheCheckAndLeavesNoPartialFile) {
    ManifestPage page = NewerHostPage();
    page.sites = {"r," + served->Url("bk270.exe", "stall/20000/")};
    Publish(page);
    CloseWhen({Answer(kReleaseNotesCaption, kNo), Answer(kInstallCaption, kYes),
               L"awaittext\t" + std::to_wstring(Memo1) + L"\tをダウンロード中です。", L"wait\t500"});
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe"}));
}

TEST_F(HostClosing, DuringThePauseBeforeARetryEndsTheCheckWithoutAnotherAttempt) {
    ManifestPage page = NewerHostPage();
    page.sites = {"r," + served->Url("bk270.exe", "status/503/")};
    Publish(page);
    // The 503 comes at once, so the close falls inside the first pause of a second.
    CloseWhen({Answer(kReleaseNotesCaption, kNo), Answer(kInstallCaption, kYes),
               L"awaittext\t" + std::to_wstring(Memo1) + L"\tをダウンロード中です。", L"wait\t300"});
    EXPECT_EQ(served->RequestsFor("bk270.exe"), 1u);
    EXPECT_EQ(FilesInAppPath(), (std::vector<std::wstring>{L"Kelvane.ini", L"Kelvanew.exe"}));
}

TEST_F(HostClosing, DuringTheDigestOfALargeInstallerEndsTheCheck) {
    // Large enough that the digest, which runs at the disk's speed, is still going when the
    // script closes the host a few of its ticks after the digest's line.
    std::string large = installer;
    while (large.size() < 128u * 1024 * 1024) large += large.substr(0, 4u * 1024 * 1024);
    served->Put("bk270.exe", large);
    ManifestPage page = NewerHostPage();
    page.md5 = "00000000000000000000000000000000";
    Publish(page);
    const HostRun run = CloseWhen({Answer(kReleaseNotesCaption, kNo), Answer(kInstallCaption, kYes),
                                   L"awaittext\t" + std::to_wstring(Memo1) + L"\tMD5チェック中です。"});
    // The mismatch it would have found is never reported.
    EXPECT_TRUE(run.Find({L"dialog", kPlainCaption}).empty()) << run.Text();
}

}  // namespace
}  // namespace kelvane::testing_host
