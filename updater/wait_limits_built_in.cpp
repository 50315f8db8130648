// The delivered updater's waits: nothing in them can be changed from outside.
#include "updater/waits.h"

namespace kelvane {

WaitLimits UpdaterWaitLimits() { return kDeliveredWaitLimits; }

}  // namespace kelvane
