// The shell may hand a start to extensions that need COM on the calling thread: the thread joins
// a single-threaded apartment around the elevated start, as the shell asks of its callers.
#pragma once

#include <windows.h>

namespace kelvane {

// Joins the calling thread to a single-threaded apartment (with OLE1's DDE left out) for the
// object's life; leaves it again only when this object joined it. COM is loaded from the system
// folder. A thread COM cannot join keeps going without: the start may still succeed.
class ComApartment {
public:
    ComApartment() noexcept;
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HMODULE com_ = nullptr;
    bool joined_ = false;
};

}  // namespace kelvane
