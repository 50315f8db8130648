// The installer's digest: FileDigest without pumping (as the updater runs it) against a bare CNG
// MD5 loop with 1 MiB reads, in this process over the same file; then the pumped mode (as the
// plug-in runs it, with no message waiting) against the unpumped one over an installer's size.
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/cng_handles.h"
#include "common/file_digest.h"
#include "common/win32_error.h"
#include "tests/bench/bench_program.h"
#include "tests/bench/figures.h"
#include "tests/bench/stopwatch.h"

namespace kelvane::bench {
namespace {

// FileDigest's median time divided by the bare loop's may reach 1.1, so up to 10% slower; a miss
// is only printed and fails nothing.
constexpr double kTargetRatio = 1.1;
// The pumped mode may take up to 1.2 times the unpumped one.
constexpr double kPumpedTargetRatio = 1.2;
constexpr DWORD kBareReadSize = 1024 * 1024;

// A CNG status is a failure only when negative; zero and positive informational statuses pass. On
// failure the status's bits are carried as a DWORD in the Win32Error.
void Succeeds(NTSTATUS status, const wchar_t* operation) {
    if (status < 0) throw Win32Error(operation, static_cast<DWORD>(status));
}

UniqueFile OpenForDigest(const std::wstring& path) {
    // Share mode 0 means no other handle may open the file while this one is held; the file must
    // already exist, or this throws.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw Win32Error(L"CreateFileW " + path);
    return file;
}

std::wstring BareMd5(const std::wstring& path) {
    UniqueAlgorithm algorithm;
    UniqueHash hash;
    Succeeds(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_MD5_ALGORITHM, nullptr, 0), L"BCryptOpenAlgorithmProvider");
    Succeeds(::BCryptCreateHash(algorithm.get(), hash.put(), nullptr, 0, nullptr, 0, 0), L"BCryptCreateHash");
    const UniqueFile file = OpenForDigest(path);
    std::vector<UCHAR> buffer(kBareReadSize);
    // Each ReadFile resets count; a successful read of zero bytes marks the end of the file. A
    // file of exactly 3 MiB takes three full reads and a fourth giving 0.
    for (DWORD count = 0;;) {
        if (!::ReadFile(file.get(), buffer.data(), kBareReadSize, &count, nullptr)) throw Win32Error(L"ReadFile");
        if (count == 0) break;
        Succeeds(::BCryptHashData(hash.get(), buffer.data(), count, 0), L"BCryptHashData");
    }
    // The buffer is exactly the MD5 size from DigestSize, which BCryptFinishHash requires; the hex
    // text must match FileDigest's text for the check in CompareUnpumped to pass.
    std::vector<UCHAR> digest(DigestSize(DigestAlgorithm::Md5));
    Succeeds(::BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0), L"BCryptFinishHash");
    return UpperHexText(digest);
}

int64_t FileSize(const std::wstring& path) {
    LARGE_INTEGER size{};
    // The temporary handle from OpenForDigest is closed at the end of this statement, before the
    // size is returned.
    if (!::GetFileSizeEx(OpenForDigest(path).get(), &size)) throw Win32Error(L"GetFileSizeEx");
    return size.QuadPart;
}

// Times one whole FileDigest call, open and reads included; the digest itself is discarded.
double DigestMs(const std::wstring& path, bool pump) {
    return MillisecondsOf([&] { FileDigest(path, pump); });
}

double BareMs(const std::wstring& path) {
    return MillisecondsOf([&] { BareMd5(path); });
}

// Both sides must give the same digest before any timing, so the timed work is equal; a mismatch
// throws and nothing is printed.
void CompareUnpumped(const std::wstring& path, int pairs) {
    if (FileDigest(path, false) != BareMd5(path)) throw std::runtime_error("the two digests differ");
    PairedRuns runs({"FileDigest", "ms"}, {"a bare loop", "ms"});
    runs.Measure(
        pairs, [&] { return DigestMs(path, false); }, [&] { return BareMs(path); });
    // The shift rounds down to whole MiB: a file of 1.5 MiB is printed as 1.
    runs.PrintRatio("digest of " + std::to_string(FileSize(path) >> 20) +
                        " MiB, FileDigest without pumping against a bare CNG MD5 loop with 1 MiB reads",
                    kTargetRatio);
}

// No digest check is needed here, since both sides run FileDigest over the same file.
void ComparePumped(const std::wstring& path, int pairs) {
    PairedRuns runs({"pumped", "ms"}, {"unpumped", "ms"});
    runs.Measure(
        pairs, [&] { return DigestMs(path, true); }, [&] { return DigestMs(path, false); });
    runs.PrintRatio("pumped digest of " + std::to_string(FileSize(path) >> 20) +
                        " MiB, FileDigest as the plug-in runs it against the same without pumping",
                    kPumpedTargetRatio);
}

// Arguments 0 and 1 drive the unpumped comparison, 2 and 3 the pumped one, in the order the usage
// text in wmain gives.
void Run(const Arguments& arguments) {
    CompareUnpumped(arguments[0], PositiveCount(arguments[1]));
    ComparePumped(arguments[2], PositiveCount(arguments[3]));
}

}  // namespace
}  // namespace kelvane::bench

int wmain(int argc, wchar_t** argv) {
    using namespace kelvane::bench;
    return RunBenchmark({"digest_bench FILE PAIRS PUMPED_FILE PUMPED_PAIRS", 4, Run}, argc, argv);
}
