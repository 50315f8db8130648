#include "common/held_file_access.h"

#include "common/held_file.h"
#include "common/message_pump.h"

namespace kelvane {
namespace {

// RetryWhileHeld over a system call that sets the thread's last error, which the caller reads
// after the pauses have run.
bool RetrySystemCallWhileHeld(const std::function<bool()>& call, const HeldFilePause& pause) {
    const uint32_t error = RetryWhileHeld([&call] { return call() ? 0u : static_cast<uint32_t>(::GetLastError()); }, pause);
    ::SetLastError(error);
    return error == 0;
}

}  // namespace

void SleepingPause(uint32_t ms) { ::Sleep(ms); }

HeldFilePause PumpingPause(const CancelSignal* cancel) {
    // A copy of the signal: a message handled during one pause may free its owner before the next.
    return [signal = cancel ? *cancel : CancelSignal()](uint32_t ms) { PauseHandlingMessages(ms, signal); };
}

UniqueFile OpenFileWhenFree(const std::wstring& path, DWORD access, DWORD sharing, DWORD disposition, DWORD attributes,
                            const HeldFilePause& pause) {
    UniqueFile file;
    RetrySystemCallWhileHeld(
        [&] {
            file.reset(::CreateFileW(path.c_str(), access, sharing, nullptr, disposition, attributes, nullptr));
            return static_cast<bool>(file);
        },
        pause);
    return file;
}

bool MoveFileWhenFree(const std::wstring& from, const std::wstring& to, DWORD flags, const HeldFilePause& pause) {
    return RetrySystemCallWhileHeld([&] { return ::MoveFileExW(from.c_str(), to.c_str(), flags) != FALSE; }, pause);
}

}  // namespace kelvane
