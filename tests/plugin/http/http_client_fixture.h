// The HTTP connection against the native update server and the proxy that
// tools/with-test-servers.sh runs beside the test program, which name them in its environment.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/check/download_policy.h"
#include "plugin/http/http_client.h"

namespace kelvane::testing_http {

inline constexpr int64_t kBigSize = 16 * 16384;
// Where the behaviour, not the constant, is tested: short, so the suite stays quick.
inline constexpr int kShortTimeoutMs = 1000;
// What a server's silence must stay below when a time-out or a cancellation is to end the wait.
inline constexpr int64_t kSlackMs = 1000;
// The connection's time-outs count on the system tick, the stopwatch on the performance counter:
// a wait that ran its full time may read up to one tick short.
inline constexpr int64_t kTickMs = 16;

// The first bytes of big.bin, which repeats "0123456789abcdef".
std::string BigBody(int64_t size);

std::wstring ServerUrl(const std::wstring& path);
// The test servers' proxy that asks for no credentials, as host:port.
std::wstring OpenProxy();
// The request as the server's /echo saw it.
std::string Echo(HttpConnection& connection);
void UseProxy(HttpConnection& connection, const std::wstring& password);

// Appends the body to the buffer, as a download writing its file would.
HttpConnection::BodySink AppendTo(std::string& buffer);
void Fetch(HttpConnection& connection, const std::wstring& path, std::string& buffer, int64_t byteLimit = kInstallerByteLimit);

struct Stopwatch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int64_t Ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }
};

// What the server's request log holds, one entry per request in the order they came.
struct LoggedRequest {
    std::string target, referer, proxyAuthorization;
};
std::vector<LoggedRequest> LoggedRequests();

bool IsPrefixOf(const std::string& part, const std::string& whole);

// A few MiB in which every byte value occurs and no stretch repeats, so that a chunk lost,
// doubled or out of place shows; written into the served folder once per run.
const std::string& MixedBody();

class HttpConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    HttpConnection connection;
};

}  // namespace kelvane::testing_http
