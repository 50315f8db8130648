/*
 * Tests ProxyAnswers, which keeps per proxy address whether it asked for credentials and whether
 * it let a request through without asking. By the cases, MayAnswerRequestFor refuses credentials
 * to a proxy that answered unasked before it ever asked. A later ask does not lift that, and an
 * ask followed by an answer keeps it allowed.
 */
#include "plugin/http/proxy_answers.h"

#include <gtest/gtest.h>

#include <functional>

namespace kelvane {
namespace {

constexpr wchar_t kProxy[] = L"proxy.corp:8080";
constexpr wchar_t kOther[] = L"other.corp:3128";

TEST(ProxyAnswers, A407ThroughAProxyThatLetARequestThroughUnaskedGetsNoCredentials) {
    const struct {
        const char* what;
        std::function<void(ProxyAnswers&)> before;
        bool mayAnswer;
    } cases[] = {
        {"a proxy not met yet", [](ProxyAnswers&) {}, true},
        {"a proxy that answered without asking", [](ProxyAnswers& a) { a.Answered(kProxy); }, false},
        {"another proxy answered without asking", [](ProxyAnswers& a) { a.Answered(kOther); }, true},
        // Once given credentials, a proxy may send them along by itself: its later answers are its own.
        {"a proxy that asked, then answered", [](ProxyAnswers& a) { a.Asked(kProxy), a.Answered(kProxy); }, true},
        {"a proxy that answered unasked, then asked", [](ProxyAnswers& a) { a.Answered(kProxy), a.Asked(kProxy); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh ProxyAnswers per case, so no case's history leaks into the next.
        ProxyAnswers answers;
        c.before(answers);
        EXPECT_EQ(answers.MayAnswerRequestFor(kProxy), c.mayAnswer);
    }
}

}  // namespace
}  // namespace kelvane
