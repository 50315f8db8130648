// The page file a command writes: never in place of a file the publisher needs. A key, the
// installer or anything else named by mistake as the output stays as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::publish {

// A file a command reads, named by its option ("--sign", "--installer", ...).
struct InputFile {
    std::string option;
    std::filesystem::path path;
};

// Writes the page to out through a temporary file in the same folder, renamed over out once
// complete; when out is a symbolic link, to the file it points to, beside that file, so that the
// link stays and the page it serves is the new one. Throws std::runtime_error, naming the option
// and the fix, before anything is written when out is the same file as one of the inputs (through
// a link too), a link to nothing, or an existing file that is not a page this tool wrote; a write
// that fails names out.
void WritePageFile(const std::filesystem::path& out, std::string_view page, const std::vector<InputFile>& inputs);

// The whole file. Throws std::runtime_error naming it, as what (its option or operand), when it
// cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path, std::string_view what);

}  // namespace kelvane::publish
