/*
 * Writes a generated page to disk without replacing a file the command reads or a file this tool
 * did not write, and reads whole files for the commands. WritePageFile resolves a symbolic link to
 * its final target and runs RefuseToReplace against the inputs and any existing file. It then
 * writes a temporary file beside the target and renames it over that target. The temporary is
 * removed on any failure, so a failed write leaves the old page in place.
 */
#include "tools/page_file.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "manifest/manifest_page.h"
#include "tools/quoted.h"

namespace kelvane::publish {
namespace {

namespace fs = std::filesystem;

// Far above any page of 100 mirrors: a larger file is read no further.
constexpr std::uintmax_t kLargestPage = 1 << 20;

bool IsSameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    // An error, such as a path that does not exist yet, counts as a different file.
    return fs::equivalent(a, b, error);
}

bool IsPageOfThisTool(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // The size is checked first so that an oversized file is never read whole. A file whose size
    // cannot be read is treated as not this tool's page.
    return !error && size <= kLargestPage && IsWrittenManifestPage(ReadWholeFile(path, "--out"));
}

void RefuseToReplace(const fs::path& out, const std::vector<InputFile>& inputs) {
    // The comparison goes through fs::equivalent, so a link to an input, or another spelling of
    // its path, is caught as well.
    for (const InputFile& input : inputs)
        if (IsSameFile(out, input.path))
            throw std::runtime_error("--out " + Quoted(out) + " is the same file as " + input.option + " " + Quoted(input.path) +
                                     ": the page would replace it. Give --out a name of its own, kelvane.html for instance");
    std::error_code error;
    const fs::file_status status = fs::status(out, error);
    // A missing out needs no further check, because the page will be a new file.
    if (!fs::exists(status)) return;
    if (!fs::is_regular_file(status))
        throw std::runtime_error("--out " + Quoted(out) +
                                 " is no file: give --out the path of the page, kelvane.html for instance");
    if (!IsPageOfThisTool(out))
        throw std::runtime_error("--out " + Quoted(out) +
                                 " exists and is not a page kelvane-publish wrote: it is left as it is. Give --out a new name, "
                                 "or move that file away first");
}

fs::path TemporaryBeside(const fs::path& out) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = out;
        // The name gets a leading dot and a random suffix, so "kelvane.html" becomes
        // ".kelvane.html.new-12345". It stays in the same folder, so the later rename stays within
        // one file system.
        candidate.replace_filename("." + out.filename().string() + ".new-" + std::to_string(random()));
        if (!fs::exists(candidate)) return candidate;
    }
    throw std::runtime_error("cannot find a free temporary name beside " + Quoted(out));
}

// The file a page written to out lands in: out itself, or the file its links end at.
fs::path PageTarget(const fs::path& out) {
    std::error_code error;
    // A path that is not a link, or whose status cannot be read, is written as given.
    if (!fs::is_symlink(fs::symlink_status(out, error))) return out;
    // canonical follows every link in a chain and fails when the last link points nowhere.
    const fs::path target = fs::canonical(out, error);
    if (error)
        throw std::runtime_error("--out " + Quoted(out) + " is a link to " + Quoted(fs::read_symlink(out, error)) +
                                 ", which does not exist: give --out the page itself or a link to it");
    return target;
}

}  // namespace

void WritePageFile(const fs::path& out, std::string_view page, const std::vector<InputFile>& inputs) {
    const fs::path target = PageTarget(out);
    // This check runs before the temporary exists, so a refusal writes nothing.
    RefuseToReplace(out, inputs);
    const fs::path temporary = TemporaryBeside(target);
    try {
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            // The flush happens inside the inner block, and the stream closes at the end of that
            // block, before the rename moves the file.
            if (!file.write(page.data(), static_cast<std::streamsize>(page.size())) || !file.flush())
                throw std::runtime_error("cannot write the page " + Quoted(out) + " (is its folder full or read-only?)");
        }
        std::error_code error;
        // The rename replaces the target in one step, so the old page stays until the new one is
        // complete.
        fs::rename(temporary, target, error);
        if (error) throw std::runtime_error("cannot write the page " + Quoted(out) + ": " + error.message());
    } catch (...) {
        std::error_code ignored;
        // Errors from the removal are ignored so that the original exception, not one from the
        // cleanup, reaches the caller.
        fs::remove(temporary, ignored);
        throw;
    }
}

std::string ReadWholeFile(const fs::path& path, std::string_view what) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(std::string(what) + " " + Quoted(path) + " cannot be opened");
    // The file is opened in binary mode, so bytes such as CR LF stay as they are.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace kelvane::publish
