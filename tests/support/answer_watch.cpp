/*
 * Measures how long windows take to answer a WM_NULL sent from a background thread. Each public
 * constructor reduces to a function that lists the windows to ask: one fixed window, or every
 * host-class window whose process image sits in a given folder, looked up again each round. AskAll
 * loops until stop_ is set and then sets done_. Stop pumps this thread's messages until done_ is
 * set, then joins the thread and returns the longest recorded wait. Ask appends answers under
 * mutex_, and Answers copies them under the same lock.
 */
#include "tests/support/answer_watch.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "common/host_location.h"
#include "common/unique_handle.h"

namespace kelvane::testing {
namespace {

std::wstring ImageOfWindowsProcess(HWND window) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    const UniqueHandleObject process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    // An unopenable or unqueryable process gives an empty path, whose parent never equals a real
    // folder.
    if (!process || !::QueryFullProcessImageNameW(process.get(), 0, image, &size)) return {};
    return image;
}

std::vector<HWND> HostWindowsIn(const std::filesystem::path& folder) {
    std::vector<HWND> windows;
    for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, kHostWindowClass, nullptr));) {
        const std::filesystem::path image = ImageOfWindowsProcess(window);
        // The comparison is a case-insensitive match of the path text, so the folder must be
        // written exactly as the image's parent path.
        if (::lstrcmpiW(image.parent_path().c_str(), folder.c_str()) == 0) windows.push_back(window);
    }
    return windows;
}

}  // namespace

AnswerWatch::AnswerWatch(HWND window) : AnswerWatch([window] { return std::vector<HWND>{window}; }) {}

AnswerWatch::AnswerWatch(std::filesystem::path hostFolder)
    : AnswerWatch([folder = std::move(hostFolder)] { return HostWindowsIn(folder); }) {}

AnswerWatch::AnswerWatch(std::function<std::vector<HWND>()> windows)
    : windows_(std::move(windows)), asker_([this] { AskAll(); }) {}

AnswerWatch::~AnswerWatch() { Stop(); }

std::vector<AnswerWatch::Answer> AnswerWatch::Answers() const {
    const std::lock_guard lock(mutex_);
    return answers_;
}

int64_t AnswerWatch::Stop() {
    stop_ = true;
    // A question in progress to a window of this thread waits for it: it answers until the asker
    // is done, or both would wait out the asker's limit.
    while (!done_) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::Sleep(1);
    }
    // After a first Stop the thread is already joined, so when the destructor calls Stop again it
    // skips the join.
    if (asker_.joinable()) asker_.join();
    const std::lock_guard lock(mutex_);
    DWORD longest = 0;
    for (const Answer& answer : answers_) longest = std::max(longest, answer.tookMs);
    return longest;
}

void AnswerWatch::AskAll() {
    while (!stop_) {
        for (const HWND window : windows_()) Ask(window);
        ::Sleep(kAskEveryMs);
    }
    done_ = true;
}

void AnswerWatch::Ask(HWND window) {
    const ULONGLONG askedAt = ::GetTickCount64();
    const auto start = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    const bool answered = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kGiveUpMs, &result) != 0;
    // A window that went away meanwhile says nothing about the wait.
    if (!answered && !::IsWindow(window)) return;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // A timeout on a live window is recorded as kGiveUpMs, not as the time actually measured.
    const DWORD took = answered ? static_cast<DWORD>(waited.count()) : kGiveUpMs;
    const std::lock_guard lock(mutex_);
    answers_.push_back({askedAt, took});
}

}  // namespace kelvane::testing
