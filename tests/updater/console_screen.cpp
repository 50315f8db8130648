// Reads what another process's console shows, as a user would see it: attaches to the console of
// the process with the id given and writes its screen buffer's text, rows joined, to OUTFILE as
// UTF-8, once that text holds UNTIL (UTF-8) or 60 s have passed. A process of its own, so that the
// test keeps its console. Arguments: PROCESS-ID OUTFILE UNTIL.
#include <windows.h>

#include <cwchar>
#include <fstream>
#include <string>

#include "common/unique_handle.h"
#include "common/utf8_text.h"

namespace {

std::wstring ScreenText() {
    const kelvane::UniqueFile screen(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    if (!screen || !::GetConsoleScreenBufferInfo(screen.get(), &buffer)) return L"";
    std::wstring text(static_cast<size_t>(buffer.dwSize.X) * buffer.dwSize.Y, L' ');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(screen.get(), text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
    text.resize(read);
    return text;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 4) return 2;
    const DWORD processId = std::wcstoul(argv[1], nullptr, 10);
    const std::string until = kelvane::ToUtf8(argv[3]);
    ::FreeConsole();
    std::string text;
    for (int tries = 0; tries < 600 && text.find(until) == std::string::npos; ++tries) {
        ::Sleep(100);
        if (!::AttachConsole(processId)) continue;
        text = kelvane::ToUtf8(ScreenText());
        ::FreeConsole();
    }
    std::ofstream(argv[2], std::ios::binary) << text;
    return text.find(until) == std::string::npos ? 1 : 0;
}
