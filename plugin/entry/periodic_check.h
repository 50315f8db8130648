// The periodic trigger: once a minute the host asks, and when periodic checking is on, no check
// runs or waits for the user, the chosen number of days has passed since the stored check date
// and a one-in-five draw succeeds, a check starts with the window left hidden.
#pragma once

#include <cstdint>

namespace kelvane {

class TForm1;

// One minute of the host's. minuteCounter counts the minutes that passed the guards since start;
// the first such minute never starts a check. Silent: nothing it meets here is reported.
void OnEveryMinute(TForm1& form, bool checkRunning, int32_t& minuteCounter);

}  // namespace kelvane
