// The updater's test copy runs elevated when its test sets KELVANEW_TEST_ELEVATED to 1: under
// Wine every process's token says it is, so the token cannot tell the two cases apart here.
#include "common/environment_variable.h"
#include "updater/process_elevation.h"

namespace kelvane {

bool RunsElevated() noexcept {
    try {
        return EnvironmentVariable(L"KELVANEW_TEST_ELEVATED") == L"1";
    } catch (...) {
        return false;
    }
}

}  // namespace kelvane
