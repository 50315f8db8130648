/*
 * Turns an exception that reaches an entry point into a readable message and hands it to the
 * module's reporter. EntryCallScope counts nested entry calls in an atomic, so any thread can read
 * the count.
 */
#include "common/boundary.h"

#include <atomic>
#include <exception>
#include <new>

#include "common/errors.h"
#include "common/latin1.h"

namespace kelvane {
namespace {
std::atomic<BoundaryReporter> g_reporter{nullptr};
std::atomic<int> g_activeEntryCalls{0};
}  // namespace

EntryCallScope::EntryCallScope() noexcept { ++g_activeEntryCalls; }
EntryCallScope::~EntryCallScope() { --g_activeEntryCalls; }
int ActiveEntryCalls() noexcept { return g_activeEntryCalls; }

void SetBoundaryReporter(BoundaryReporter reporter) noexcept { g_reporter = reporter; }

std::wstring DescribeCurrentException() noexcept {
    try {
        try {
            // Rethrows the exception being handled so that the catches below can sort it by type.
            throw;
        } catch (const DisplayableError& e) {
            return e.message();
        } catch (const std::bad_alloc&) {
            return L"メモリが不足しています。";
        } catch (const std::exception& e) {
            return L"予期しないエラーが発生しました。(" + WidenLatin1(e.what()) + L")";
        } catch (...) {
            return L"予期しないエラーが発生しました。";
        }
    } catch (...) {
        // Building a message can itself throw, for example on allocation, and then the text is
        // empty instead of escaping a noexcept function.
        return {};
    }
}

void ReportCurrentException() noexcept {
    // Loaded once, so a concurrent SetBoundaryReporter cannot change the reporter between the null
    // test and the call.
    const BoundaryReporter reporter = g_reporter;
    if (!reporter) return;
    try {
        reporter(DescribeCurrentException());
    } catch (...) {
    }
}

}  // namespace kelvane
