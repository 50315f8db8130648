// How soon a window answers, as another program sees it: a thread of the watch's own asks every
// 50 ms (SendMessageTimeoutW with WM_NULL) and keeps each answer with the time it was asked. On
// Windows a window that leaves such a question unanswered for 5 s is shown as not responding.
// The watch asks either one window of this program or the host's main windows of a program in a
// given folder (a stand-in host the test started, which shares its thread with the plug-in's
// window, so that a wait without handling messages shows here).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvane::testing {

class AnswerWatch {
public:
    static constexpr DWORD kAskEveryMs = 50;
    // Far past any answer a test accepts, and where Windows calls a window not responding: a
    // window that takes this long counts as this long.
    static constexpr DWORD kGiveUpMs = 5000;

    // Asks a window of this program until Stop.
    explicit AnswerWatch(HWND window);
    // Asks every host main window of a program in this folder (others may run beside it) until Stop.
    explicit AnswerWatch(std::filesystem::path hostFolder);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

    struct Answer {
        ULONGLONG askedAt;  // GetTickCount64
        DWORD tookMs;
    };
    // Every answer so far, oldest first.
    std::vector<Answer> Answers() const;

    // Stops asking and returns the longest wait, in ms. Call it on the thread of the watched
    // window of this program: it answers the question in progress.
    int64_t Stop();

private:
    explicit AnswerWatch(std::function<std::vector<HWND>()> windows);
    void AskAll();
    void Ask(HWND window);

    std::function<std::vector<HWND>()> windows_;
    std::atomic<bool> stop_{false}, done_{false};
    mutable std::mutex mutex_;
    std::vector<Answer> answers_;
    std::thread asker_;
};

}  // namespace kelvane::testing
