// The host's FileVersion read from the program's bytes, as make checks --ver-number against it.
#include "tools/program_version.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/publish/program_file.h"

namespace kelvane::publish_test {
namespace {

using kelvane::publish::FileVersionNumberOfProgram;

TEST(ProgramVersion, IsTheFirstTranslationsFileVersionAsAVersionNumber) {
    const struct {
        const char* name;
        std::string program;
        std::optional<std::string> number;
    } cases[] = {
        {"2.70", ProgramWithFileVersion(u"2, 70, 0, 0"), "02700000"},
        {"fields above 99", ProgramWithFileVersion(u"2, 100, 3, 4"), "021000304"},
        {"no version resource", ProgramWithFileVersion(u""), std::nullopt},
        {"a string table of another translation", ProgramWithFileVersion(u"2, 70, 0, 0", u"040904b0"), std::nullopt},
        {"the translation's name in capitals", ProgramWithFileVersion(u"2, 70, 0, 0", u"041104B0"), "02700000"},
        {"no program", "#!/bin/sh\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& row : cases) EXPECT_EQ(FileVersionNumberOfProgram(row.program), row.number) << row.name;
    EXPECT_THROW(FileVersionNumberOfProgram(ProgramWithFileVersion(u"2.70")), std::runtime_error);
}

// Every cut of the file, and every byte changed, reads as a version, none or a refusal: never
// past the end (the sanitizers watch).
TEST(ProgramVersion, ADamagedFileIsReadNoFurtherThanItsEnd) {
    const std::string program = ProgramWithFileVersion(u"2, 70, 0, 0");
    for (size_t size = 0; size < program.size(); ++size) {
        try {
            FileVersionNumberOfProgram(program.substr(0, size));
        } catch (const std::runtime_error&) {
        }
    }
    for (size_t at = 0; at < program.size(); ++at) {
        std::string damaged = program;
        damaged[at] = static_cast<char>(0xFF);
        try {
            FileVersionNumberOfProgram(damaged);
        } catch (const std::runtime_error&) {
        }
    }
}

}  // namespace
}  // namespace kelvane::publish_test
