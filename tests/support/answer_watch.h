// A window's answers as another program sees them: a thread of the watch's own asks the window
// every 50 ms (SendMessageTimeoutW with WM_NULL) and keeps the longest time it took to answer. On
// Windows a window that leaves such a question unanswered for 5 s is shown as not responding.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace kelvane::testing {

class AnswerWatch {
public:
    static constexpr DWORD kAskEveryMs = 50;

    explicit AnswerWatch(HWND window);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    // Stops asking and returns the longest wait, in ms. Call it on the window's thread: it answers
    // the question in progress.
    int64_t Stop();

private:
    void Ask();

    HWND window_;
    std::atomic<bool> stop_{false}, done_{false};
    std::atomic<int64_t> longestMs_{0};
    std::thread asker_;
};

}  // namespace kelvane::testing
