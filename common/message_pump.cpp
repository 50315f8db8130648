/*
 * Keeps the calling thread's window messages flowing during waits, and posts a quit request back
 * so the thread's own loop still ends.
 */
#include "common/message_pump.h"

#include <windows.h>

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

bool WaitHandlingMessages(unsigned long ms) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    // Any input ends the wait early, so the time left is recomputed from the tick count on each
    // pass.
    for (ULONGLONG now = ::GetTickCount64(); now < end; now = ::GetTickCount64()) {
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (!HandlePendingMessages()) return false;
    }
    return HandlePendingMessages();
}

}  // namespace kelvane
