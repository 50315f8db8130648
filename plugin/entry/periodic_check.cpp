/*
 * Runs the host's per-minute trigger in order: the guards, then a warm-up count, then the due date
 * read from the settings file, and last the draw. Short-circuiting means a draw is taken only on a
 * due minute.
 */
#include "plugin/entry/periodic_check.h"

#include "plugin/check/check_environment.h"
#include "plugin/check/file_date_stamp.h"
#include "plugin/entry/check_schedule.h"
#include "plugin/settings/settings_file.h"
#include "plugin/window/form1.h"

namespace kelvane {
namespace {

// A check that runs, a latched timer check and periodic checking off all keep the trigger off.
bool GuardsPass(const TForm1& form, bool checkRunning) noexcept {
    // The form's queries may throw; any failure counts as a failed guard, keeping the trigger
    // silent.
    try {
        return form.CheckEnabled() && !form.HiddenForTimerCheck() && form.PeriodicCheckOn() && !checkRunning;
    } catch (...) {
        return false;
    }
}

bool IsDue(const TForm1& form) {
    // The stored date is read anew from the settings file every minute rather than cached.
    const std::wstring checkTime = SettingsFile(form.SettingsFolder()).Read(kCheckTimeSetting);
    return IsCheckDue(form.ComboBox1Text(), checkTime, FileDateStamp(Today()));
}

}  // namespace

void OnEveryMinute(TForm1& form, bool checkRunning, int32_t& minuteCounter) {
    if (!GuardsPass(form, checkRunning)) return;
    // Capped at INT32_MAX so it never overflows. From the second passing minute on, every passing
    // minute is a candidate.
    if (minuteCounter < INT32_MAX) ++minuteCounter;
    if (minuteCounter < 2) return;
    if (!IsDue(form) || !DrawStartsCheck(DrawForCheck())) return;
    form.StartTimerCheck();
}

}  // namespace kelvane
