// The one place where exceptions stop: every entry point that the host or the system calls
// (exports, the menu callback, window and dialog procedures, the updater's main) runs its body
// through Guarded, which turns any exception into the documented result and a report.
#pragma once

#include <string>
#include <utility>

namespace kelvane {

// Shows a failure that reached an entry point: the plug-in's window status text, the
// updater's console. Must not throw.
using BoundaryReporter = void (*)(const std::wstring& message) noexcept;

// Sets the reporter of this module; null reports nothing.
void SetBoundaryReporter(BoundaryReporter reporter) noexcept;

// A readable text for the exception being handled. Call only inside a catch block.
std::wstring DescribeCurrentException() noexcept;

// Reports the exception being handled through the module's reporter. Call only inside a catch block.
void ReportCurrentException() noexcept;

// Counts the entry-point calls of this module that are on a stack now, on any thread.
// Above one inside an entry point, the host or the system has called us again from inside one
// of our own calls: a modal loop or a wait that handles messages.
class EntryCallScope {
public:
    EntryCallScope() noexcept;
    ~EntryCallScope();
    EntryCallScope(const EntryCallScope&) = delete;
    EntryCallScope& operator=(const EntryCallScope&) = delete;
};
int ActiveEntryCalls() noexcept;

template <class Body>
void Guarded(Body&& body) noexcept {
    const EntryCallScope active;
    try {
        std::forward<Body>(body)();
    } catch (...) {
        ReportCurrentException();
    }
}

template <class Result, class Body>
Result Guarded(Result fallback, Body&& body) noexcept {
    const EntryCallScope active;
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        ReportCurrentException();
        return fallback;
    }
}

}  // namespace kelvane
