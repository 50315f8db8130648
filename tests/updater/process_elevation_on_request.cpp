// The updater's test copy runs with more rights than the user's when its test sets
// KELVANEW_TEST_ELEVATED to 1: under Wine every process's token says it is elevated and there is no
// desktop shell to compare with, so the system cannot tell the two cases apart here.
#include "common/environment_variable.h"
#include "updater/process_elevation.h"

namespace kelvane {

bool RunsAboveTheUsersRights() noexcept {
    try {
        return EnvironmentVariable(L"KELVANEW_TEST_ELEVATED") == L"1";
    } catch (...) {
        return false;
    }
}

}  // namespace kelvane
