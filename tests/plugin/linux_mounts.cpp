/*
 * These helpers make and remove Linux mounts beneath Wine for tests. A shell command is run
 * through /bin/sh, and its exit status comes back through a status file that is polled from the
 * Windows side. LinuxPath converts paths with Wine's wine_get_unix_file_name. ScopedMount runs its
 * mount commands once, when it is built, and records whether they succeeded. Only then does its
 * destructor unmount, lazily. The factory methods build the command text for a read-only bind
 * mount, a size-limited tmpfs and a bind of one file over another.
 */
#include "tests/plugin/linux_mounts.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "common/unique_handle.h"

namespace kelvane::testing_host {
namespace fs = std::filesystem;
namespace {

// Twenty seconds are polled in 20 ms steps, which makes up to 1000 checks for the status file.
constexpr DWORD kCommandTimeLimitMs = 20000;

// Single quotes keep a path with blanks together as one shell word.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Runs a shell command of the Linux system; its exit status, -1 when it did not end in time.
// Wine starts a Linux program but hands back no handle to wait on, so the command leaves its
// status in a file.
int RunLinuxCommand(const std::string& command) {
    // The counter, together with the process ID, gives each command its own status file, so
    // concurrent or successive commands never read each other's status.
    static int counter = 0;
    const std::string status = "/tmp/kelvane-test-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
    // The status is written to ".part" first and then renamed. The poller therefore sees the file
    // only once it is complete, never half-written.
    const std::string script =
        "(" + command + ") >/dev/null 2>&1; echo $? >" + status + ".part; mv " + status + ".part " + status;
    // The script is widened one char at a time, so each byte becomes one wide character. It is
    // wrapped in double quotes, which makes it a single argument to sh -c.
    std::wstring line = L"/bin/sh -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    // A process that cannot be started reports -1, the same value as a command that times out.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return -1;
    const UniqueHandleObject processHandle(process.hProcess), threadHandle(process.hThread);
    // The status file is read back through drive Z:, which the code takes to reach the Linux root.
    const fs::path statusFile = L"Z:" + std::wstring(status.begin(), status.end());
    // The time is counted as the sum of the sleeps, not by the clock, so the real wait can run
    // somewhat past the limit.
    for (DWORD waited = 0; waited < kCommandTimeLimitMs; waited += 20) {
        if (fs::exists(statusFile)) {
            int exitStatus = -1;
            // If the file holds no number, the status stays -1.
            std::ifstream(statusFile) >> exitStatus;
            // The file is removed so that /tmp does not collect one file per command.
            fs::remove(statusFile);
            return exitStatus;
        }
        ::Sleep(20);
    }
    // On a timeout, a command that finishes later still leaves its status file behind.
    return -1;
}

}  // namespace

// The function is looked up at run time. Outside Wine, or when the conversion fails, the result is
// an empty string. The buffer it returns is freed on the process heap.
std::string LinuxPath(const fs::path& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName =
        reinterpret_cast<UnixFileName>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    char* name = unixFileName ? unixFileName(path.c_str()) : nullptr;
    if (!name) return {};
    std::string linuxPath(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return linuxPath;
}

// An empty target means the path could not be converted. In that case the short-circuit skips the
// commands, and made_ stays false.
ScopedMount::ScopedMount(std::string target, const std::string& commands) : target_(std::move(target)) {
    made_ = !target_.empty() && RunLinuxCommand(commands) == 0;
}

// A failed unmount is reported as a test failure rather than thrown, since this is a destructor.
ScopedMount::~ScopedMount() {
    // Lazily: whatever still holds a file there lets go of it later.
    if (made_ && RunLinuxCommand("umount -l " + Quoted(target_)) != 0) ADD_FAILURE() << "still mounted: " << target_;
}

// The folder is bind-mounted onto itself, and that bind is then remounted read-only. The "&&" runs
// the remount only if the bind succeeded.
ScopedMount ScopedMount::ReadOnly(const fs::path& folder) {
    const std::string target = Quoted(LinuxPath(folder));
    // The constructor gets the unquoted path, because the destructor quotes it again for umount.
    return ScopedMount(LinuxPath(folder), "mount --bind " + target + " " + target + " && mount -o remount,bind,ro " + target);
}

// The tmpfs hides the folder's contents while it is mounted and holds at most kibibytes KiB.
// "kelvane-small-disk" fills mount's source field.
ScopedMount ScopedMount::SmallDisk(const fs::path& folder, int kibibytes) {
    return ScopedMount(LinuxPath(folder), "mount -t tmpfs -o size=" + std::to_string(kibibytes) + "k kelvane-small-disk " +
                                              Quoted(LinuxPath(folder)));
}

ScopedMount ScopedMount::WritableStandIn(const fs::path& file, const fs::path& standIn) {
    return ScopedMount(LinuxPath(file), "mount --bind " + Quoted(LinuxPath(standIn)) + " " + Quoted(LinuxPath(file)));
}

}  // namespace kelvane::testing_host
