/*
 * Checks that a partial-download name made for a process id reads back as that id over the whole
 * 32-bit range. Any name that differs in digits, sign, padding, case, suffix or prefix names no
 * process.
 */
#include "plugin/check/partial_download_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvane {
namespace {

TEST(PartialDownloadName, ReadsBackTheProcessItWasWrittenFor) {
    // 0 and 4294967295 are the ends of the uint32_t range, so the round trip must hold without
    // overflow.
    for (const uint32_t id : {0u, 4u, 1234u, 4294967292u, 4294967295u})
        EXPECT_EQ(PartialDownloadOwner(PartialDownloadFileName(id)), id) << id;
    EXPECT_EQ(PartialDownloadFileName(1234), L"Kelvane-download-1234.partial");
}

TEST(PartialDownloadName, NamesNoProcessForAnyOtherFile) {
    // "0012" is refused, so each id has exactly one name; 4294967296 is one past the 32-bit range.
    for (const wchar_t* name :
         {L"Kelvane-download-.partial", L"Kelvane-download-0012.partial", L"Kelvane-download-4294967296.partial",
          L"Kelvane-download-99999999999999999999.partial", L"Kelvane-download-12a.partial", L"Kelvane-download--12.partial",
          L"Kelvane-download-+12.partial", L"Kelvane-download- 12.partial", L"Kelvane-download-12.partial.exe",
          L"kelvane-download-12.partial", L"Kelvane-download-12.PARTIAL", L"Kelvane-download-12", L"bk270.exe", L"Kelvane.ini",
          L"Kelvane-download-.partial12", L""})
        EXPECT_EQ(PartialDownloadOwner(name), std::nullopt) << std::wstring(name);
}

}  // namespace
}  // namespace kelvane
