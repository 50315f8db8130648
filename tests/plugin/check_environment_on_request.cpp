// The check environment of the library's test copy, set by the test through the host's
// environment:
//   KELVANE_TEST_MANIFEST_URL   the manifest page's address (default: the built-in one)
//   KELVANE_TEST_TRUSTED_KEYS   the publishers' public keys, as the build setting writes them
//                               (default: none, pages are taken unsigned)
//   KELVANE_TEST_TODAY          today as YYYY-MM-DD (default: the clock)
//   KELVANE_TEST_DRAWS          comma-separated 32-bit draws, taken in turn, the last one
//                               repeated (default: the generator seeded at start)
//   KELVANE_TEST_STORE_KEY      the key of the install prompt's record (default: the built-in one)
//   KELVANE_TEST_PROCESS_RECORD a file to which "granted<TAB>id<TAB>held" lines are appended, one
//                               for each process that was let take the foreground, "held" or
//                               "running" as its threads were then (default: none kept)
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

#include "build_settings.h"
#include "common/environment_variable.h"
#include "plugin/check/check_environment.h"
#include "plugin/check/shared_random.h"
#include "plugin/dialogs/dsa_dialogs.h"
#include "tests/plugin/process_record.h"

namespace kelvane {
namespace {

std::vector<uint32_t> RequestedDraws() {
    std::vector<uint32_t> draws;
    const std::wstring list = EnvironmentVariable(L"KELVANE_TEST_DRAWS");
    for (size_t start = 0; start < list.size();) {
        const size_t comma = list.find(L',', start);
        draws.push_back(static_cast<uint32_t>(std::stoul(list.substr(start, comma - start))));
        start = comma == std::wstring::npos ? list.size() : comma + 1;
    }
    return draws;
}

// True when the process has threads and none of them may run: a suspension is counted, so one
// more and one less tell it without changing it.
bool IsHeld(uint32_t processId) {
    const UniqueFile threads(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));  // empty as INVALID_HANDLE_VALUE
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool any = false;
    for (BOOL more = threads && ::Thread32First(threads.get(), &entry); more; more = ::Thread32Next(threads.get(), &entry)) {
        if (entry.th32OwnerProcessID != processId) continue;
        const UniqueHandleObject thread(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
        const DWORD before = thread ? ::SuspendThread(thread.get()) : static_cast<DWORD>(-1);
        if (before == static_cast<DWORD>(-1)) return false;
        ::ResumeThread(thread.get());
        if (before == 0) return false;
        any = true;
    }
    return any;
}

}  // namespace

std::wstring ManifestPageAddress() {
    const std::wstring requested = EnvironmentVariable(L"KELVANE_TEST_MANIFEST_URL");
    return requested.empty() ? std::wstring(settings::kManifestUrl) : requested;
}

std::vector<PublicKey> TrustedKeys() { return ParseTrustedKeys(EnvironmentVariable(L"KELVANE_TEST_TRUSTED_KEYS")); }

CalendarDate Today() {
    CalendarDate date;
    if (std::swscanf(EnvironmentVariable(L"KELVANE_TEST_TODAY").c_str(), L"%d-%d-%d", &date.year, &date.month, &date.day) == 3)
        return date;
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay};
}

uint32_t DrawForCheck() {
    static size_t next = 0;
    const std::vector<uint32_t> draws = RequestedDraws();
    if (draws.empty()) return DrawRandom32();
    return draws[std::min(next++, draws.size() - 1)];
}

std::wstring ConfirmationStoreKey() {
    const std::wstring requested = EnvironmentVariable(L"KELVANE_TEST_STORE_KEY");
    return requested.empty() ? std::wstring(kDsaStoreKey) : requested;
}

void LetTakeForeground(uint32_t processId) {
    ::AllowSetForegroundWindow(processId);
    AppendProcessRecordLine("granted\t" + std::to_string(processId) + (IsHeld(processId) ? "\theld\n" : "\trunning\n"));
}

}  // namespace kelvane
