// Stopping a long activity from outside: the host closing while a check waits on the network or
// on the digest. The waits learn of it and unwind at once, without a message.
#pragma once

#include <exception>
#include <memory>

namespace kelvane {

// Raised where a wait or a loop learns that its activity is to stop: the thread's message loop
// was asked to quit (WM_QUIT) or the activity's owner cancelled it. It carries no message: a
// cancelled activity ends silently.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "operation cancelled"; }
};

// The owner's switch, seen by every copy. Used on one thread only: the window thread that runs
// the activity also handles the message that cancels it.
class CancelSignal {
public:
    CancelSignal() : cancelled_(std::make_shared<bool>(false)) {}

    void Cancel() const noexcept { *cancelled_ = true; }
    bool Cancelled() const noexcept { return *cancelled_; }
    void ThrowIfCancelled() const {
        if (*cancelled_) throw OperationCancelled();
    }

private:
    std::shared_ptr<bool> cancelled_;
};

}  // namespace kelvane
