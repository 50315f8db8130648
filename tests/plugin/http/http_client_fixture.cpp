/*
 * Helpers for the HTTP tests against the servers that tools/with-test-servers.sh starts, which
 * pass their ports, proxy user and file paths through environment variables. URLs and proxy
 * settings are built from those variables, and the server's tab-separated request log is read
 * back. Before the suite runs, a seeded random body is written into the served folder so tests can
 * fetch it and compare byte for byte.
 */
#include "tests/plugin/http/http_client_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/environment_variable.h"
#include "common/latin1.h"

namespace kelvane::testing_http {

// Appends 16-character blocks until the size is reached, then cuts to it. For size 20, two blocks
// make 32 characters, cut to "0123456789abcdef0123". A size of zero or below gives an empty
// string.
std::string BigBody(int64_t size) {
    std::string body;
    while (static_cast<int64_t>(body.size()) < size) body += "0123456789abcdef";
    return body.substr(0, static_cast<size_t>(size));
}

std::wstring ServerUrl(const std::wstring& path) {
    return L"http://127.0.0.1:" + EnvironmentVariable(L"KELVANE_TEST_SERVER_PORT") + path;
}

std::wstring OpenProxy() { return L"localhost:" + EnvironmentVariable(L"KELVANE_TEST_OPEN_PROXY_PORT"); }

std::string Echo(HttpConnection& connection) { return NarrowLatin1(connection.GetText(ServerUrl(L"/echo"))); }

void UseProxy(HttpConnection& connection, const std::wstring& password) {
    // By name: a proxy written as the same address as the server is not seen as one by every WinHTTP.
    connection.ApplyCheckSettings(L"localhost", EnvironmentVariable(L"KELVANE_TEST_PROXY_PORT"),
                                  EnvironmentVariable(L"KELVANE_TEST_PROXY_USER"), password);
}

HttpConnection::BodySink AppendTo(std::string& buffer) {
    // The sink keeps only a reference, so the buffer must outlive every transfer that uses it.
    return [&buffer](const char* bytes, size_t count) { buffer.append(bytes, count); };
}

void Fetch(HttpConnection& connection, const std::wstring& path, std::string& buffer, int64_t byteLimit) {
    connection.GetToSink(ServerUrl(path), byteLimit, AppendTo(buffer));
}

std::vector<LoggedRequest> LoggedRequests() {
    std::ifstream log(std::filesystem::path(L"Z:" + EnvironmentVariable(L"KELVANE_TEST_REQUEST_LOG")));
    std::vector<LoggedRequest> requests;
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        // One entry per line, even a blank one. The fields are target, referer and proxy
        // authorization, split at tabs, and a field the line lacks stays empty.
        LoggedRequest& request = requests.emplace_back();
        std::getline(fields, request.target, '\t');
        std::getline(fields, request.referer, '\t');
        std::getline(fields, request.proxyAuthorization);
    }
    return requests;
}

bool IsPrefixOf(const std::string& part, const std::string& whole) { return whole.starts_with(part); }

const std::string& MixedBody() {
    static const std::string body = [] {
        // The fixed seed makes the body the same in every run, so the file on disk and the copy in
        // memory agree. The size is 3 MiB plus 12345 bytes, 3158073 in all.
        std::mt19937 random(20240611);
        std::string bytes((3 << 20) + 12345, '\0');
        // Each 32-bit draw keeps only its low byte.
        for (char& b : bytes) b = static_cast<char>(random());
        return bytes;
    }();
    return body;
}

void HttpConnectionTest::SetUpTestSuite() {
    // The server's folder as Wine shows the Linux file system.
    std::ofstream file(std::filesystem::path(L"Z:" + EnvironmentVariable(L"KELVANE_TEST_SERVER_ROOT")) / "mixed.bin",
                       std::ios::binary);
    // Runs once per suite, before any test asks the server for /mixed.bin.
    file.write(MixedBody().data(), static_cast<std::streamsize>(MixedBody().size()));
}

void HttpConnectionTest::SetUp() {
    ASSERT_FALSE(EnvironmentVariable(L"KELVANE_TEST_SERVER_PORT").empty()) << "run through tools/with-test-servers.sh";
    // Starts each test from empty check settings, which, as the proxy test shows, stop any proxy a
    // previous test set.
    connection.ApplyCheckSettings(L"", L"", L"", L"");
}

}  // namespace kelvane::testing_http
