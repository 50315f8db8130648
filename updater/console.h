// The updater's only channel to the user: lines out (as characters on a console, as bytes in the
// ANSI code page when redirected), lines in.
#pragma once

#include <windows.h>

#include <string_view>

#include "common/errors.h"
#include "common/unique_handle.h"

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

    // One line ended with CR LF, written at once with no buffering in between: on a console as
    // its characters, so that a system whose code page lacks them still shows them; redirected,
    // in the system's ANSI code page. A CR LF inside text makes two lines.
    void WriteLine(std::wstring_view text);

    // Reads and discards one line, byte by byte so that nothing after its line feed is taken.
    // Returns at the end of the input too.
    void SkipLine();

private:
    HANDLE input_;
    HANDLE output_;
};

// A console for a part that was started without one (the unelevated part, started detached): a
// console of its own, opened for the lines it must tell and the pause. A process that already
// has a console (started by hand from a command prompt) uses that one.
class OpenedConsole {
public:
    OpenedConsole();
    Console& get() noexcept { return console_; }

private:
    UniqueFile input_;
    UniqueFile output_;
    Console console_;
};

// Every line the console was given, in the ANSI code page; the delivered updater keeps none. Its test copy
// keeps them in a file, so that its tests can read the lines of a console they cannot see.
void KeepTranscriptLine(std::string_view bytes);

// The pause after every failure: an empty line, the prompt, one line of input.
void WaitForEnter(Console& console);

}  // namespace kelvane
