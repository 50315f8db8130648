#include "common/message_pump.h"

namespace kelvane {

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
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        // Before every wait: under Wine a message already queued may wake no wait.
        if (!HandlePendingMessages() || (stopped && stopped())) return EventWait::Stopped;
        if (::WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return EventWait::Set;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return EventWait::TimedOut;
        if (::MsgWaitForMultipleObjectsEx(1, &event, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
            WAIT_FAILED)
            return EventWait::TimedOut;
    }
}

}  // namespace kelvane
