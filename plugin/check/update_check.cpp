// The check that lasts from one run to the next: one run at a time, and every failure of a run
// ends in the window rather than leaving the check.
#include "plugin/check/update_check.h"

#include "common/boundary.h"
#include "plugin/check/check_run.h"

namespace kelvane {

UpdateCheck::UpdateCheck() = default;
UpdateCheck::~UpdateCheck() = default;

void UpdateCheck::Cancel() noexcept {
    cancel_.Cancel();
    connection_.Cancel();
}

void UpdateCheck::Run(CheckWindow& window, const CheckFolders& folders, const CheckSettings& settings, bool timerCheck) noexcept {
    if (running_ || cancel_.Cancelled()) return;
    running_ = true;
    CheckRun run(window, {folders, settings, timerCheck}, lasting_, connection_, cancel_);
    try {
        run.CheckForUpdate();
    } catch (const OperationCancelled&) {
        // The host is closing: nothing more to say, write or start.
    } catch (...) {
        const std::wstring message = DescribeCurrentException();
        try {
            if (!cancel_.Cancelled()) run.EndIdle(message);
        } catch (...) {
        }
    }
    running_ = false;
}

}  // namespace kelvane
