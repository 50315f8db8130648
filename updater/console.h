// The updater's only channel to the user: lines out in the ANSI code page, lines in.
#pragma once

#include <windows.h>

#include <string_view>

#include "common/errors.h"

namespace kelvane {

// The console cannot be written to or read from; ends the run.
class ConsoleError : public DisplayableError {
public:
    using DisplayableError::DisplayableError;
};

class Console {
public:
    // The process's standard handles.
    Console() noexcept;
    Console(HANDLE input, HANDLE output) noexcept : input_(input), output_(output) {}

    // One line in the system's ANSI code page, ended with CR LF, written at once with no
    // buffering in between. A CR LF inside text makes two lines.
    void WriteLine(std::wstring_view text);

    // Reads and discards one line, byte by byte so that nothing after its line feed is taken.
    // Returns at the end of the input too.
    void SkipLine();

private:
    HANDLE input_;
    HANDLE output_;
};

// The pause after every failure: an empty line, the prompt, one line of input.
void WaitForEnter(Console& console);

}  // namespace kelvane
