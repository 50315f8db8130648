// A file that another program holds open for a moment: a real-time scanner or an indexer opens a
// file as soon as it is written, sharing nothing, and lets go within a second or so. An open, a
// move or a read that meets it is tried again for a while instead of failing at once.
#pragma once

#include <cstdint>
#include <functional>

namespace kelvane {

// Ten retries, one pause apart: up to 2 s in all, longer than such a look lasts and short
// enough that a file held for good fails soon.
inline constexpr uint32_t kHeldFilePauseMs = 200;
inline constexpr int kHeldFileRetries = 10;

// The system's error codes of a file held by another program: ERROR_SHARING_VIOLATION and
// ERROR_LOCK_VIOLATION.
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kLockViolation = 33;

bool IsMomentaryHold(uint32_t errorCode) noexcept;

// Runs attempt, which gives 0 when it succeeded and its error code otherwise, until it succeeds,
// fails for another reason or has been retried kHeldFileRetries times, calling pause with
// kHeldFilePauseMs before each retry. The result is the last attempt's. What attempt or pause
// raises passes through.
uint32_t RetryWhileHeld(const std::function<uint32_t()>& attempt, const std::function<void(uint32_t ms)>& pause);

}  // namespace kelvane
