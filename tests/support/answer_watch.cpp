#include "tests/support/answer_watch.h"

#include <algorithm>
#include <chrono>

namespace kelvane::testing {
namespace {

// Longer than anything measured: a window that does not answer at all still ends the question.
constexpr UINT kGiveUpMs = 60000;

}  // namespace

AnswerWatch::AnswerWatch(HWND window) : window_(window), asker_([this] { Ask(); }) {}

AnswerWatch::~AnswerWatch() { Stop(); }

int64_t AnswerWatch::Stop() {
    stop_ = true;
    // The question in progress waits for this thread, which is the window's: it answers until the
    // asker is done, or both would wait out the asker's limit.
    while (!done_) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::Sleep(1);
    }
    if (asker_.joinable()) asker_.join();
    return longestMs_;
}

void AnswerWatch::Ask() {
    while (!stop_) {
        const auto asked = std::chrono::steady_clock::now();
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, kGiveUpMs, &result);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        longestMs_ = std::max<int64_t>(longestMs_, waited.count());
        ::Sleep(kAskEveryMs);
    }
    done_ = true;
}

}  // namespace kelvane::testing
