/*
 * Checks HostRequiresSetStatus against a table of host version texts. By the table, versions from
 * "2.00.06" up need SetStatus, and lower ones or a proper prefix such as "2.00.0" do not. Ranking
 * goes character by character, so "2.00.0a" passes and "2.00.-9" does not, and texts of eight
 * characters or more always need SetStatus.
 */
#include "plugin/host_version_gate.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane {
namespace {

struct GateCase {
    std::wstring version;
    bool requiresSetStatus;
};

class HostVersionGate : public testing::TestWithParam<GateCase> {};

TEST_P(HostVersionGate, RequiresSetStatusFromTheGateVersionOnOrForLongTexts) {
    const GateCase& row = GetParam();
    // The length is passed next to the text. The failure message narrows each wide character to a
    // char, which is readable only because every version in the table is ASCII.
    EXPECT_EQ(HostRequiresSetStatus(row.version.size(), row.version), row.requiresSetStatus) << std::string(row.version.begin(), row.version.end());
}

INSTANTIATE_TEST_SUITE_P(Table, HostVersionGate, testing::Values(
    GateCase{L"2.00.05", false},
    GateCase{L"2.00.06", true},
    GateCase{L"2.00.07", true},
    GateCase{L"2.10.01", true},
    GateCase{L"1.99", false},
    GateCase{L"2.00.0", false},      // a proper prefix ranks lower
    GateCase{L"", false},
    GateCase{L"2.00.05a", true},     // 8 bytes: always required
    GateCase{L"1.00.00.1", true},
    GateCase{L"2.00.0a", true},
    GateCase{L"2.00.-9", false}));

}  // namespace
}  // namespace kelvane
