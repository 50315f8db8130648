// Another program's view of the host while a test runs it: every 50 ms, how long the host's main
// window takes to answer a message. The host's window and the plug-in's share the host's thread,
// so one that waits without handling messages shows here.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvane::testing_host {

class WindowAnswerProbe {
public:
    // Asks every host main window of a program in this folder, from now until the probe goes.
    explicit WindowAnswerProbe(std::filesystem::path hostFolder);
    ~WindowAnswerProbe();
    WindowAnswerProbe(const WindowAnswerProbe&) = delete;
    WindowAnswerProbe& operator=(const WindowAnswerProbe&) = delete;

    struct Answer {
        ULONGLONG askedAt;  // GetTickCount64
        DWORD tookMs;       // a window that never answered counts as 5 s
    };
    // Every answer so far, oldest first.
    std::vector<Answer> Answers() const;

private:
    void Ask(HWND window);

    std::filesystem::path hostFolder_;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::vector<Answer> answers_;
    std::thread thread_;
};

}  // namespace kelvane::testing_host
