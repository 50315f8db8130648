// The highest private memory of this process over a stretch of time, sampled every millisecond
// on a thread of its own (the system keeps no peak that could be reset between two downloads).
// Under Wine the private memory is the process's resident anonymous memory: what it has
// allocated and touched.
#pragma once

#include <atomic>
#include <thread>

namespace kelvane::bench {

class PrivateMemoryPeak {
public:
    PrivateMemoryPeak();  // starts sampling

    // Stops sampling; the highest sample in MiB.
    double StopMiB();

private:
    std::atomic<size_t> peak_{0};
    std::jthread sampler_;
};

}  // namespace kelvane::bench
