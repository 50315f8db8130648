// An installer's download into a file: the plug-in's connection (HttpConnection::GetToSink, as
// the check downloads) against a bare synchronous WinHTTP read loop, both in this process from
// the same loopback server; then the process's peak private memory during each.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "plugin/check/download_policy.h"
#include "plugin/http/http_client.h"
#include "plugin/http/read_size.h"
#include "tests/bench/bare_winhttp.h"
#include "tests/bench/bench_program.h"
#include "tests/bench/figures.h"
#include "tests/bench/file_sink.h"
#include "tests/bench/private_memory.h"
#include "tests/bench/stopwatch.h"

namespace kelvane::bench {
namespace {

// The connection's median time over the bare loop's may reach 1.2.
constexpr double kTargetRatio = 1.2;
// The connection's peak memory may exceed the bare loop's by up to 16 MiB, as the median of the
// per-pair differences.
constexpr double kTargetExtraMiB = 16;
// The connection's largest read: the reference reads as much at a time.
constexpr DWORD kBareReadSize = ReadSize::kLargest;

struct Download {
    std::wstring url;
    std::wstring file;
};

// Each run builds a new FileSink, which recreates the file, so every download starts from an empty
// file; the size returned is the bytes the sink wrote.
int64_t ByConnection(const Download& download) {
    FileSink sink(download.file);
    HttpConnection connection;
    // The stall timeout and the byte limit come from the check's download policy, so this run is
    // bounded as the check's download is.
    connection.SetReadTimeout(kDownloadStallTimeoutMs);
    connection.GetToSink(download.url, kInstallerByteLimit,
                         [&sink](const char* bytes, size_t count) { sink.Append(bytes, count); });
    return sink.Size();
}

int64_t ByBareLoop(const Download& download) {
    FileSink sink(download.file);
    BareGet(download.url, kBareReadSize, [&sink](const char* bytes, size_t count) { sink.Append(bytes, count); });
    return sink.Size();
}

// Both must have fetched the whole body, or the comparison means nothing.
int64_t CheckedSize(int64_t connectionSize, int64_t bareSize) {
    // Throws when the sizes differ, or when both are zero.
    if (connectionSize != bareSize || bareSize == 0)
        throw std::runtime_error("the downloads differ: " + std::to_string(connectionSize) + " and " + std::to_string(bareSize) +
                                 " bytes");
    return bareSize;
}

// Divides by 1,048,576: 3,145,728 bytes gives 3.0.
double MiB(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

template <class Fetch>
double DownloadMs(const Download& download, Fetch fetch) {
    return MillisecondsOf([&] { fetch(download); });
}

template <class Fetch>
double PeakMiBDuring(const Download& download, Fetch fetch) {
    PrivateMemoryPeak peak;
    fetch(download);
    return peak.StopMiB();
}

void Run(const Arguments& arguments) {
    const Download download{arguments[0], arguments[1]};
    // The evaluation order of these two arguments is unspecified in C++, so either download may
    // run first; both run before any timing and write the same file one after the other.
    const int64_t size = CheckedSize(ByConnection(download), ByBareLoop(download));

    PairedRuns times({"the connection", "ms"}, {"a bare loop", "ms"});
    times.Measure(
        PositiveCount(arguments[2]), [&] { return DownloadMs(download, ByConnection); },
        [&] { return DownloadMs(download, ByBareLoop); });
    times.PrintRatio("download of " + std::to_string(size >> 20) + " MiB into a file, the connection against a bare loop",
                     kTargetRatio);
    // MiB times 1000 over the median in ms, cut to an integer: 100 MiB in a 500 ms median gives
    // 200 MiB/s.
    PrintNote("the bare loop's throughput: " + std::to_string(static_cast<int>(MiB(size) * 1000 / times.ReferenceMedian())) +
              " MiB/s");

    // The memory pairs are counted by arguments[3], apart from the timed pairs.
    PairedRuns memory({"during the connection's", "MiB"}, {"during the bare loop's", "MiB"});
    memory.Measure(
        PositiveCount(arguments[3]), [&] { return PeakMiBDuring(download, ByConnection); },
        [&] { return PeakMiBDuring(download, ByBareLoop); });
    memory.PrintDifference("peak private memory of the process, the connection's download beyond the bare loop's",
                           kTargetExtraMiB);
}

}  // namespace
}  // namespace kelvane::bench

int wmain(int argc, wchar_t** argv) {
    using namespace kelvane::bench;
    return RunBenchmark({"download_bench URL FILE PAIRS MEMORY_PAIRS", 4, Run}, argc, argv);
}
