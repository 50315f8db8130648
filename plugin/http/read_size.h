// How large a read of a body asks for, kept free of Windows so that its rule is tested on its own.
#pragma once

#include <cstdint>

namespace kelvane {

// How much a read of what is yet to come asks for. Wine's WinHTTP completes a read only once its
// buffer is full or the body has ended, so a read asks for about what the server sends in a
// fraction of a second: large reads keep pace with a fast server, small ones still bring news
// from a slow one well within any time-out.
class ReadSize {
public:
    static constexpr uint32_t kSmallest = 8 * 1024;
    static constexpr uint32_t kLargest = 1024 * 1024;

    uint32_t Next() const noexcept { return size_; }

    // A read that comes back quickly may ask for more next time (where WinHTTP hands back what it
    // has, the size is only an upper bound); one that keeps us waiting asks for less.
    void Completed(uint64_t elapsedMs) noexcept;

private:
    uint32_t size_ = kSmallest;
};

}  // namespace kelvane
