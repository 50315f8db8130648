#include "common/base64.h"

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace kelvane {
namespace {

struct Base64Case {
    std::string_view text;
    std::string_view bytes;
};

TEST(Base64, DecodesGroupsOfFourLeniently) {
    const Base64Case cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TWFuTQ==", "ManM"},
        {"TWFuTQ", "Man"},  // a short last group is ignored
        {"TWFuT", "Man"},
        {"TQ=a", "M\0"sv},     // "=" is counted in the last group wherever it stands
        {"T!Fu", "L\x01n"sv},  // an outside character counts as zero bits
        {"====", ""},          // never more dropped than there is
        {"TWFu===", "Man"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeBase64(c.text), std::string(c.bytes)) << c.text;
}

TEST(Base64, EncodesWithFillAndRoundTripsEveryByte) {
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("M"), "TQ==");
    EXPECT_EQ(EncodeBase64("Ma"), "TWE=");
    EXPECT_EQ(EncodeBase64("Man"), "TWFu");
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (size_t n = 0; n < 6; ++n) {
        const std::string bytes = all.substr(n);
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
    }
}

}  // namespace
}  // namespace kelvane
