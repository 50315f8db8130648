/*
 * Console writes each line as characters to a real console, or as ANSI bytes to a redirected
 * handle, and hands the bytes to the transcript either way. It skips input one byte at a time.
 * OpenedConsole gives a new console of its own buffers to a Console, and WaitForEnter uses one for
 * the pause after a failure.
 */
#include "updater/console.h"

#include <string>

#include "common/code_page_text.h"
#include "updater/updater_messages.h"

namespace kelvane {
namespace {

bool WriteToConsole(HANDLE output, const std::wstring& text) {
    DWORD written = 0;
    // A partial write counts as failure, just like a failed call.
    return ::WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

bool WriteBytes(HANDLE output, const std::string& bytes) {
    DWORD written = 0;
    return ::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

}  // namespace

Console::Console() noexcept : Console(::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE)) {}

void Console::WriteLine(std::wstring_view text) {
    // The bytes are made before the output path is chosen, so the transcript gets ANSI bytes even
    // for a real console.
    const std::string bytes = ToCodePage(text, CP_ACP) + "\r\n";
    DWORD mode = 0;
    // A console shows the characters themselves, whatever the system's code page; redirected
    // output keeps the bytes that logs and the tests read.
    const bool written =
        ::GetConsoleMode(output_, &mode) ? WriteToConsole(output_, std::wstring(text) + L"\r\n") : WriteBytes(output_, bytes);
    if (!written) throw ConsoleError(L"コンソールに書き込めませんでした。");
    KeepTranscriptLine(bytes);
}

void Console::SkipLine() {
    for (;;) {
        char byte = 0;
        DWORD count = 0;
        if (!::ReadFile(input_, &byte, 1, &count, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) return;  // the writer is gone: end of input
            throw ConsoleError(L"コンソールから読み込めませんでした。");
        }
        // A count of zero is end of file on a file or pipe.
        if (count == 0 || byte == '\n') return;
    }
}

namespace {

UniqueFile OpenConsoleBuffer(const wchar_t* name) {
    // CONIN$ and CONOUT$ name the new console's own buffers, whatever the standard handles point
    // to.
    return UniqueFile(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
}

}  // namespace

OpenedConsole::OpenedConsole() {
    // AllocConsole fails when the process already has a console, and console_ then keeps the
    // standard handles it was built with.
    if (!::AllocConsole()) return;
    input_ = OpenConsoleBuffer(L"CONIN$");
    output_ = OpenConsoleBuffer(L"CONOUT$");
    console_ = Console(input_.get(), output_.get());
}

void WaitForEnter(Console& console) {
    console.WriteLine(L"");
    console.WriteLine(messages::kPressAKey);
    console.SkipLine();
}

}  // namespace kelvane
