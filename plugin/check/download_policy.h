// How the installer's download goes, kept free of Windows so that its rules are tested on their
// own: how long a mirror may stay silent and how much it may send, what counts as a failed
// attempt and when the download gives up.
#pragma once

#include <cstdint>

namespace kelvane {

// A mirror silent this long fails the attempt instead of holding the check for ever.
inline constexpr int kDownloadStallTimeoutMs = 60000;
static_assert(kDownloadStallTimeoutMs > 0, "a read time-out of 0 waits without limit");
// No installer is this large: an answer past it is junk, however it ends.
inline constexpr int64_t kInstallerByteLimit = int64_t{1} << 30;  // 1 GiB

// How one attempt at a mirror ended.
enum class AttemptEnd {
    NoMirror,  // the page offered no mirror to try
    Answered,  // the answer arrived whole (perhaps empty)
    TooLarge,  // the answer passed kInstallerByteLimit
    Broken,    // no answer, an error status, or one cut short or stalled past the time-out
};

struct AttemptVerdict {
    bool failed;        // counts towards giving up; another mirror is picked
    bool keepReceived;  // what arrived stays in the file for the digest to judge
};

// Only an answer that arrived whole with something in it succeeds: an empty one fails too, so that
// a mirror cannot keep the check asking for ever. What a broken answer delivered is kept (the
// digest tells); what a too-large one delivered never is.
AttemptVerdict JudgeAttempt(AttemptEnd end, bool anythingReceived) noexcept;

// A failed download attempt ends the download when the failures before it exceed the number of
// mirrors the page can offer plus one: the lower of "count=" and the highest mirror number
// present, so that a huge count with few mirrors cannot retry for ever.
bool DownloadGivenUp(int64_t failedBefore, int32_t count, int32_t highestMirror) noexcept;

// The pause before the next attempt once this many have failed (1 or more): a mirror that is
// briefly overloaded (502, 503, 504) gets a moment. 1 s, 2 s, 4 s, then what is left of 10 s in
// all, then none.
inline constexpr int kRetryPausesTotalMs = 10000;
int RetryPauseMs(int64_t failedSoFar) noexcept;

}  // namespace kelvane
