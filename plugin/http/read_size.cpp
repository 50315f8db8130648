/*
 * Adjusts the read size after each read: doubled after 50 ms or less, halved after 250 ms or more,
 * unchanged in between, always kept within kSmallest and kLargest.
 */
#include "plugin/http/read_size.h"

#include <algorithm>

namespace kelvane {
namespace {

constexpr uint64_t kQuickReadMs = 50;
constexpr uint64_t kSlowReadMs = 250;

}  // namespace

void ReadSize::Completed(uint64_t elapsedMs) noexcept {
    if (elapsedMs <= kQuickReadMs) {
        size_ = std::min(size_ * 2, kLargest);
    } else if (elapsedMs >= kSlowReadMs) {
        size_ = std::max(size_ / 2, kSmallest);
    }
}

}  // namespace kelvane
