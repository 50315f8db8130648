// The update server's https side: a fresh key and a self-signed certificate for "localhost",
// valid for a day, and the TLS versions and cipher suites a test asks the server to keep to.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct TlsPlan {
    std::string only;     // "1.0", "1.2", "1.3" or empty for what OpenSSL offers
    std::string ciphers;  // OpenSSL's names of TLS 1.2 (and older) suites, or empty for its defaults
    std::filesystem::path certificateOut;
};

// OpenSSL's number of the version named "1.0", "1.2" or "1.3".
std::optional<int> TlsVersion(const std::string& text);

// An https server as the plan says, or null when it cannot be set up; the certificate (DER) is
// written to the plan's file when it names one.
std::unique_ptr<httplib::Server> MakeTlsServer(const TlsPlan& plan);
