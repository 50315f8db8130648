/*
 * Tests HostRequiresSetStatus against host version texts: versions below the gate, at or above it,
 * prefixes of it, and texts long enough to require SetStatus whatever they say.
 */
#include "plugin/entry/host_version_gate.h"

#include <gtest/gtest.h>

#include "common/utf8_text.h"

namespace kelvane {
namespace {

TEST(HostVersionGate, RequiresSetStatusFromTheGateVersionOnOrForLongTexts) {
    const struct {
        std::wstring_view version;
        bool requiresSetStatus;
    } cases[] = {
        {L"2.00.05", false},  {L"2.00.06", true},  {L"2.00.07", true},
        {L"2.10.01", true},   {L"1.99", false},    {L"2.00.0", false},  // a proper prefix ranks lower
        {L"", false},         {L"2.00.05a", true},                      // 8 bytes: always required
        {L"1.00.00.1", true}, {L"2.00.0a", true},  {L"2.00.-9", false},
    };
    for (const auto& row : cases) {
        // The length is passed apart from the text, in wide characters; the empty row passes zero.
        EXPECT_EQ(HostRequiresSetStatus(row.version.size(), row.version), row.requiresSetStatus) << ToUtf8(row.version);
    }
}

}  // namespace
}  // namespace kelvane
