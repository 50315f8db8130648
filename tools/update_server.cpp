// kelvane-update-server: the publisher's web space on loopback, for the tests and the demo.
//
//   kelvane-update-server --root DIR [--port N] [--tls [--tls-only VERSION] [--ciphers LIST]
//                         [--certificate-out FILE]] [--log] [--request-log FILE]
//
// Serves the files below DIR, over https with a fresh self-signed certificate for "localhost"
// (which no client trusts unless told to) when --tls is given: --tls-only 1.0, 1.2 or 1.3 offers
// that TLS version alone (1.0 with the old ciphers it needs), --ciphers only the TLS 1.2 (and
// older) suites of the OpenSSL cipher list LIST, --certificate-out writes the certificate (DER)
// to FILE for a client to trust; --log writes one line per request to standard error once
// answered; --request-log appends "TARGET<TAB>REFERER<TAB>PROXY-AUTHORIZATION" to FILE as each
// request arrives (a client's attempts, and the credentials that reached the server). With
// --port 0 (the default) it picks a free port; either way it prints "port N" on the first line of
// standard output once it listens. SIGTERM or SIGINT stops it, its waiting handlers too, at once.
//
// Leading path segments make it misbehave on request; they combine, left to right, and the
// rest of the path names the file (or "echo"):
//   /status/N/...     answers with status N and a short body
//   /delay/MS/...     waits MS milliseconds before the response
//   /hold/MS/...      sends the headers with the length, waits MS milliseconds, sends the body
//   /stall/MS/...     sends half the body, waits MS milliseconds, sends the rest
//   /drop/...         sends half the body, then closes the connection
//   /redirect/N/...   redirects N times in a row (to /redirect/N-1/...) before serving the rest
//   /endless/...      sends the rest's body over and over without end (chunked, no length)
//   /empty/...        answers 200 with an empty body
//   /proxyauth/...    answers 407, asking for basic proxy credentials whatever came: a proxy in
//                     front of the file that wants credentials nobody gave the client
//   /relocate/HOST/...  redirects to the rest on HOST (a name or address of loopback), same port
//   /setcookie/...    redirects to the rest, setting the cookie "kelvane=present"
//   /needcookie/...   answers 403 unless that cookie came back
//   /echo             the body is the request line and headers as received
// A request that names the whole address ("GET http://HOST/PATH" or https://, as clients ask a
// proxy) is answered from PATH, whatever HOST: set as a client's proxy, the server stands in for
// the built-in address of a release build, which nobody serves here.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/update_server_tls.h"

namespace {

namespace fs = std::filesystem;

constexpr char kCookie[] = "kelvane=present";
constexpr size_t kWorkerThreads = 32;

// Lets the handlers that wait on purpose give way at once when the server stops.
class StopSignal {
public:
    // Waits that long unless the server stops first; false when it stops.
    bool Pause(int milliseconds) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping_; });
    }
    bool Stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> segments;
    std::stringstream stream(path);
    for (std::string segment; std::getline(stream, segment, '/');)
        if (!segment.empty()) segments.push_back(segment);
    return segments;
}

// Servers take the whole address in a request too, as HTTP/1.1 asks of them; Wine's WinHTTP
// sends it even inside a proxy's https tunnel.
std::string PathOfRequest(const std::string& path) {
    for (const std::string_view absoluteForm : {"http://", "https://"}) {
        if (!path.starts_with(absoluteForm)) continue;
        const size_t pathStart = path.find('/', absoluteForm.size());
        return pathStart == std::string::npos ? "/" : path.substr(pathStart);
    }
    return path;
}

std::string JoinPath(const std::vector<std::string>& segments, size_t from) {
    std::string path;
    for (size_t i = from; i < segments.size(); ++i) path += "/" + segments[i];
    return path.empty() ? "/" : path;
}

std::optional<int> NumberAt(const std::vector<std::string>& segments, size_t i) {
    if (i >= segments.size()) return std::nullopt;
    int value = 0;
    const auto& s = segments[i];
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || value < 0) return std::nullopt;
    return value;
}

std::string EchoOf(const httplib::Request& request) {
    std::string text = request.method + " " + request.target + " " + request.version + "\r\n";
    for (const auto& [name, value] : request.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            text += name + ": " + value + "\r\n";
    return text;
}

std::optional<std::string> ReadServedFile(const fs::path& root, const std::vector<std::string>& segments, size_t from) {
    fs::path path = root;
    for (size_t i = from; i < segments.size(); ++i) {
        if (segments[i] == "..") return std::nullopt;
        path /= segments[i];
    }
    std::error_code error;
    if (from >= segments.size() || !fs::is_regular_file(path, error)) return std::nullopt;
    const auto size = fs::file_size(path, error);
    if (error) return std::nullopt;
    // One read of the whole file: byte by byte, a large installer took seconds before its first byte.
    std::string bytes(size, '\0');
    std::ifstream file(path, std::ios::binary);
    if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
}

std::string ContentTypeOf(const std::string& name) {
    return name.ends_with(".html") || name.ends_with(".htm") ? "text/html" : "application/octet-stream";
}

struct BodyPlan {
    int holdMs = 0;
    int stallMs = 0;
    bool drop = false;
    bool endless = false;
};

// Sends the body over and over, for as long as the client reads and the server runs.
void SetEndlessBody(httplib::Response& response, std::string body, const std::string& type, StopSignal& stop) {
    auto shared = std::make_shared<std::string>(std::move(body));
    response.set_chunked_content_provider(type, [shared, &stop](size_t, httplib::DataSink& sink) {
        if (shared->empty()) {
            sink.done();
            return true;
        }
        return !stop.Stopping() && sink.write(shared->data(), shared->size());
    });
}

// Sends the body whole, or after a silence, or in two halves with a pause or a cut between them.
void SetBody(httplib::Response& response, std::string body, const std::string& type, BodyPlan plan, StopSignal& stop) {
    if (plan.endless) return SetEndlessBody(response, std::move(body), type, stop);
    if (plan.holdMs == 0 && plan.stallMs == 0 && !plan.drop) {
        response.set_content(body, type);
        return;
    }
    auto shared = std::make_shared<std::string>(std::move(body));
    response.set_content_provider(shared->size(), type, [shared, plan, &stop](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0 && !stop.Pause(plan.holdMs)) return false;
        const size_t half = shared->size() / 2;
        if (offset < half) return sink.write(shared->data() + offset, half - offset);
        if (plan.drop || !stop.Pause(plan.stallMs)) return false;
        return sink.write(shared->data() + offset, shared->size() - offset);
    });
}

void Handle(const fs::path& root, StopSignal& stop, const httplib::Request& request, httplib::Response& response) {
    const auto segments = SplitPath(PathOfRequest(request.path));
    BodyPlan plan;
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string& word = segments[i];
        if (word == "status" && NumberAt(segments, i + 1)) {
            response.status = *NumberAt(segments, i + 1);
            response.set_content("status " + std::to_string(response.status) + "\n", "text/plain");
            return;
        } else if (word == "delay" && NumberAt(segments, i + 1)) {
            if (!stop.Pause(*NumberAt(segments, ++i))) {
                response.status = 503;
                return;
            }
        } else if (word == "hold" && NumberAt(segments, i + 1)) {
            plan.holdMs = *NumberAt(segments, ++i);
        } else if (word == "stall" && NumberAt(segments, i + 1)) {
            plan.stallMs = *NumberAt(segments, ++i);
        } else if (word == "drop") {
            plan.drop = true;
        } else if (word == "endless") {
            plan.endless = true;
        } else if (word == "redirect" && NumberAt(segments, i + 1)) {
            const int left = *NumberAt(segments, i + 1);
            if (left > 0) {
                auto next = segments;
                next[i + 1] = std::to_string(left - 1);
                response.set_redirect(JoinPath(next, 0), 302);
                return;
            }
            ++i;
        } else if (word == "empty") {
            response.status = 200;
            return;
        } else if (word == "proxyauth") {
            response.status = 407;
            response.set_header("Proxy-Authenticate", "Basic realm=\"kelvane-mirror-proxy\"");
            response.set_content("proxy credentials wanted\n", "text/plain");
            return;
        } else if (word == "relocate" && i + 1 < segments.size()) {
            response.set_redirect(
                "http://" + segments[i + 1] + ":" + std::to_string(request.local_port) + JoinPath(segments, i + 2), 302);
            return;
        } else if (word == "setcookie") {
            response.set_header("Set-Cookie", std::string(kCookie) + "; Path=/");
            response.set_redirect(JoinPath(segments, i + 1), 302);
            return;
        } else if (word == "needcookie") {
            if (request.get_header_value("Cookie").find(kCookie) == std::string::npos) {
                response.status = 403;
                response.set_content("no cookie\n", "text/plain");
                return;
            }
        } else if (word == "echo") {
            SetBody(response, EchoOf(request), "text/plain", plan, stop);
            return;
        } else {
            if (auto body = ReadServedFile(root, segments, i)) {
                SetBody(response, std::move(*body), ContentTypeOf(segments.back()), plan, stop);
            } else {
                response.status = 404;
                response.set_content("not found\n", "text/plain");
            }
            return;
        }
    }
    response.status = 404;
}

int Usage() {
    std::cerr << "usage: kelvane-update-server --root DIR [--port N] [--tls [--tls-only 1.0|1.2|1.3] [--ciphers LIST]"
                 " [--certificate-out FILE]] [--log] [--request-log FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path root;
    int port = 0;
    bool tls = false;
    TlsPlan tlsPlan;
    bool log = false;
    fs::path requestLog;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tls") {
            tls = true;
        } else if (arg == "--tls-only" && i + 1 < argc && TlsVersion(argv[i + 1])) {
            tlsPlan.only = argv[++i];
        } else if (arg == "--ciphers" && i + 1 < argc) {
            tlsPlan.ciphers = argv[++i];
        } else if (arg == "--certificate-out" && i + 1 < argc) {
            tlsPlan.certificateOut = argv[++i];
        } else if (arg == "--log") {
            log = true;
        } else if (arg == "--request-log" && i + 1 < argc) {
            requestLog = argv[++i];
        } else if (arg == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    if (root.empty() || !fs::is_directory(root)) return Usage();

    // The server's threads inherit the blocked signals; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::unique_ptr<httplib::Server> owned = tls ? MakeTlsServer(tlsPlan) : std::make_unique<httplib::Server>();
    if (!owned || !owned->is_valid()) {
        std::cerr << "kelvane-update-server: cannot set up the server\n";
        return 1;
    }
    httplib::Server& server = *owned;
    // Room for the handlers that wait on purpose beside those that serve at once.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    StopSignal stop;
    server.Get(".*",
               [&](const httplib::Request& request, httplib::Response& response) { Handle(root, stop, request, response); });
    std::mutex requestLogLock;
    if (!requestLog.empty()) {
        server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
            const std::lock_guard<std::mutex> lock(requestLogLock);
            const auto field = [&](const char* header) { return "\t" + request.get_header_value(header); };
            std::ofstream(requestLog, std::ios::app) << request.target + field("Referer") + field("Proxy-Authorization") + "\n";
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    if (log) {
        server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
            std::cerr << request.method + " " + request.target + " " + std::to_string(response.status) + "\n";
        });
    }
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "kelvane-update-server: cannot listen on 127.0.0.1\n";
        return 1;
    }
    std::cout << "port " << port << std::endl;

    std::thread listener([&] { server.listen_after_bind(); });
    int received = 0;
    sigwait(&stopSignals, &received);
    stop.Stop();
    server.stop();
    listener.join();
    return 0;
}
