// What Windows has no word for under Wine, where the tests run as root and a folder's read-only
// flag stops no write: a folder that refuses writes, and a disk that is full. Both are mounts of
// the Linux system beneath Wine, made by its own commands.
#pragma once

#include <filesystem>
#include <string>

namespace kelvane::testing_host {

// The Linux path of a Windows path.
std::string LinuxPath(const std::filesystem::path& path);

// A mount on a folder or file of the test's, for as long as it lives. The system may refuse it
// (not root, no mount rights): Made() tells. The test's wrapper unmounts whatever a test that
// crashed left behind.
class ScopedMount {
public:
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    ~ScopedMount();

    // The folder as it stands, read-only even to root.
    static ScopedMount ReadOnly(const std::filesystem::path& folder);
    // An empty file system of that many KiB in the folder's place.
    static ScopedMount SmallDisk(const std::filesystem::path& folder, int kibibytes);
    // The file, in place, served by another file elsewhere: it stays writable in a read-only folder.
    static ScopedMount WritableStandIn(const std::filesystem::path& file, const std::filesystem::path& standIn);

    bool Made() const { return made_; }

private:
    ScopedMount(std::string target, const std::string& commands);

    std::string target_;
    bool made_ = false;
};

}  // namespace kelvane::testing_host
