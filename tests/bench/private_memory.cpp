#include "tests/bench/private_memory.h"

#include <windows.h>
#include <psapi.h>

#include "common/win32_error.h"

namespace kelvane::bench {
namespace {

constexpr DWORD kSampleIntervalMs = 1;

// The commit charge: the private memory committed to the process. Wine fills this field (from
// the process's resident anonymous memory) but leaves PrivateUsage empty.
size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) throw Win32Error(L"GetProcessMemoryInfo");
    return counters.PagefileUsage;
}

}  // namespace

PrivateMemoryPeak::PrivateMemoryPeak() : peak_(PrivateBytes()) {
    sampler_ = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const size_t now = PrivateBytes();
            if (now > peak_.load()) peak_.store(now);
            ::Sleep(kSampleIntervalMs);
        }
    });
}

double PrivateMemoryPeak::StopMiB() {
    sampler_.request_stop();
    if (sampler_.joinable()) sampler_.join();
    const size_t last = PrivateBytes();
    if (last > peak_.load()) peak_.store(last);
    return static_cast<double>(peak_.load()) / (1024.0 * 1024.0);
}

}  // namespace kelvane::bench
