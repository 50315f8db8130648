// How long an action takes, by the steady clock (QueryPerformanceCounter under Windows).
#pragma once

#include <chrono>

namespace kelvane::bench {

template <class Action>
double MillisecondsOf(Action&& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kelvane::bench
