/*
 * Gives the Wine-run tests their file and process plumbing. It maps paths of the Linux build tree
 * onto Z:, makes per-test temporary folders, reads and writes files byte for byte, and starts
 * child processes with inherited standard handles and waits on them with a time limit.
 * HoldFileInAnotherProcess combines these: it starts the file holder program and waits on a named
 * event until the holder has the file.
 */
#include "tests/support/wine_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kelvane::testing {

std::wstring WinePath(std::string_view unixPath) {
    std::wstring path = L"Z:";
    // Slashes become backslashes and every byte becomes one character, so "/tmp/a" gives
    // "Z:\tmp\a".
    for (const char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return path;
}

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps separate test processes apart, and the counter keeps the folders of one
    // process apart.
    path_ = std::wstring(temp) + L"kelvane-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    // Clears anything left behind by an earlier process that had the same id.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // Errors are swallowed so the destructor does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::wstring& path, std::string_view bytes) {
    std::ofstream file(std::filesystem::path(path), std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write a test file");
}

std::string ReadBytes(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    // A missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

DWORD WaitForExit(HANDLE process) {
    constexpr DWORD kHangGuardMs = 120000;
    if (::WaitForSingleObject(process, kHangGuardMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process, 99);
        ADD_FAILURE() << "a started process did not end";
        return 99;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return code;
}

UniqueHandleObject StartProcess(const std::wstring& commandLine, HANDLE input, HANDLE output) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a copy.
    std::wstring mutableLine = commandLine;
    if (!::CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        throw std::runtime_error("cannot start a test process");
    ::CloseHandle(process.hThread);
    return UniqueHandleObject(process.hProcess);
}

UniqueHandleObject HoldFileInAnotherProcess(const std::wstring& path, DWORD ms) {
    static int calls = 0;
    const std::wstring eventName =
        L"KelvaneTestFileHeld-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++calls);
    // Manual reset, so the event stays set once the holder sets it; the name is unique for each
    // process and call.
    const UniqueHandleObject held(::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    UniqueHandleObject holder =
        StartProcess(L"\"" + WinePath(FILE_HOLDER_PATH) + L"\" \"" + path + L"\" " + std::to_wstring(ms) + L" " + eventName);
    const HANDLE either[] = {held.get(), holder.get()};
    // Goes on only when the event was set first; a holder that exits, or 30 seconds without the
    // event, means the file was not taken.
    if (::WaitForMultipleObjects(2, either, FALSE, 30000) != WAIT_OBJECT_0)
        throw std::runtime_error("the file holder did not take the file");
    return holder;
}

}  // namespace kelvane::testing
