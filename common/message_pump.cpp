#include "common/message_pump.h"

#include <algorithm>

namespace kelvane {
namespace {

// Under Wine a message already queued may wake no wait: no wait is longer than this.
constexpr ULONGLONG kLongestWaitMs = 50;

// Waits until one of the handles (none for a pause) is set or the deadline passes.
EventWait WaitUntil(DWORD count, const HANDLE* handles, ULONGLONG deadline, const std::function<bool()>& stopped) {
    for (;;) {
        if (!HandlePendingMessages() || (stopped && stopped())) return EventWait::Stopped;
        if (count > 0 && ::WaitForMultipleObjects(count, handles, FALSE, 0) == WAIT_OBJECT_0) return EventWait::Set;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return EventWait::TimedOut;
        const DWORD slice = static_cast<DWORD>(std::min(deadline - now, kLongestWaitMs));
        if (::MsgWaitForMultipleObjectsEx(count, handles, slice, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_FAILED)
            return EventWait::TimedOut;
    }
}

}  // namespace

bool HandlePendingMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return true;
}

EventWait WaitHandlingMessages(HANDLE event, DWORD timeoutMs, const std::function<bool()>& stopped) {
    return WaitUntil(1, &event, ::GetTickCount64() + timeoutMs, stopped);
}

void PauseHandlingMessages(unsigned milliseconds, CancelSignal cancel) {
    const auto cancelled = [&cancel] { return cancel.Cancelled(); };
    if (WaitUntil(0, nullptr, ::GetTickCount64() + milliseconds, cancelled) == EventWait::Stopped) throw OperationCancelled();
}

}  // namespace kelvane
