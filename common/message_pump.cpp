#include "common/message_pump.h"

#include <windows.h>

#include <algorithm>

namespace kelvane {
namespace {

// Under Wine a message already queued may wake no wait: no wait is longer than this.
constexpr ULONGLONG kLongestWaitMs = 50;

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

void PauseHandlingMessages(unsigned milliseconds, CancelSignal cancel) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    for (;;) {
        if (!HandlePendingMessages()) throw OperationCancelled();
        cancel.ThrowIfCancelled();
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) return;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(std::min(end - now, kLongestWaitMs)), QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
    }
}

}  // namespace kelvane
