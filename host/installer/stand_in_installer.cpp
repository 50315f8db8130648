// A stand-in for the host's installer: writes the newer host executable, carried inside this
// program as a resource, to where the host's uninstall entry says the host is installed.
//
// Its files lie in the folder that KELVANE_STANDIN_INSTALLER_FOLDER names, else beside the
// program (the updater runs a copy of it from a folder of its own, with the machine's
// environment: the tests set that variable among the machine's). A file "installer-mode.txt"
// there changes what it does:
//   fail          exit with code 1 and write nothing
//   sleep N       wait N milliseconds first, then install
//   damage        install a host whose last byte is changed, as a broken download or disk would
// Every run records the arguments it received, one per line, in "installer-received.txt", so
// that the caller's parameters can be checked, its own path, working folder, TEMP and TMP, one
// per line, in "installer-started.txt", so that the caller's way of starting it can be, and its
// whole environment, one entry per line in its order, in "installer-environment.txt". Like
// installers that unpack helpers there, it leaves a file in its temp folder.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/boundary.h"
#include "common/environment_variable.h"
#include "common/uninstall_entry.h"
#include "common/unique_handle.h"
#include "common/utf8_text.h"
#include "common/win32_error.h"

namespace {

constexpr wchar_t kModeFileName[] = L"installer-mode.txt";
constexpr wchar_t kReceivedFileName[] = L"installer-received.txt";
constexpr wchar_t kStartedFileName[] = L"installer-started.txt";
constexpr wchar_t kEnvironmentFileName[] = L"installer-environment.txt";
constexpr wchar_t kEmbeddedHost[] = L"NEW_HOST";

std::wstring OwnPath() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring FilesFolder() {
    const std::wstring folder = kelvane::EnvironmentVariable(L"KELVANE_STANDIN_INSTALLER_FOLDER");
    if (!folder.empty()) return folder + L"\\";
    const std::wstring path = OwnPath();
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

void RecordStart(const std::wstring& folder) {
    wchar_t workingFolder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, workingFolder);
    std::ofstream(std::filesystem::path(folder + kStartedFileName), std::ios::binary)
        << kelvane::ToUtf8(OwnPath()) << '\n'
        << kelvane::ToUtf8(workingFolder) << '\n'
        << kelvane::ToUtf8(kelvane::EnvironmentVariable(L"TEMP")) << '\n'
        << kelvane::ToUtf8(kelvane::EnvironmentVariable(L"TMP")) << '\n';
}

void RecordEnvironment(const std::wstring& folder) {
    const std::unique_ptr<wchar_t, decltype(&::FreeEnvironmentStringsW)> strings(::GetEnvironmentStringsW(),
                                                                                 &::FreeEnvironmentStringsW);
    std::ofstream record(std::filesystem::path(folder + kEnvironmentFileName), std::ios::binary);
    for (const wchar_t* entry = strings.get(); entry && *entry; entry += std::wcslen(entry) + 1)
        record << kelvane::ToUtf8(entry) << '\n';
}

void LeaveHelperInTemp() {
    const std::wstring temp = kelvane::EnvironmentVariable(L"TEMP");
    if (!temp.empty()) std::ofstream(std::filesystem::path(temp + L"\\stand-in-installer-helper.dll"), std::ios::binary) << "MZ";
}

void RecordArguments(const std::wstring& folder) {
    int count = 0;
    const kelvane::UniqueLocalMemory owner(::CommandLineToArgvW(::GetCommandLineW(), &count));
    const auto* arguments = static_cast<wchar_t* const*>(owner.get());
    std::ofstream record(std::filesystem::path(folder + kReceivedFileName), std::ios::binary);
    for (int i = 1; arguments && i < count; ++i) record << kelvane::ToUtf8(arguments[i]) << '\n';
}

struct Mode {
    bool fail = false;
    DWORD sleepMs = 0;
    bool damage = false;
};

Mode ReadMode(const std::wstring& folder) {
    Mode mode;
    std::ifstream file(std::filesystem::path(folder + kModeFileName));
    std::string word;
    file >> word;
    if (word == "fail") mode.fail = true;
    if (word == "sleep") file >> mode.sleepMs;
    if (word == "damage") mode.damage = true;
    return mode;
}

void WriteEmbeddedHost(const std::wstring& target, bool damage) {
    HRSRC resource = ::FindResourceW(nullptr, kEmbeddedHost, RT_RCDATA);
    HGLOBAL loaded = resource ? ::LoadResource(nullptr, resource) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) throw kelvane::Win32Error(L"FindResourceW");
    const DWORD size = ::SizeofResource(nullptr, resource);
    std::string host(static_cast<const char*>(bytes), size);
    if (damage && !host.empty()) host.back() = static_cast<char>(~host.back());

    const kelvane::UniqueFile file(
        ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw kelvane::Win32Error(L"CreateFileW");
    DWORD written = 0;
    if (!::WriteFile(file.get(), host.data(), size, &written, nullptr) || written != size)
        throw kelvane::Win32Error(L"WriteFile");
}

int Install() {
    const std::wstring folder = FilesFolder();
    RecordStart(folder);
    RecordEnvironment(folder);
    RecordArguments(folder);
    LeaveHelperInTemp();
    const Mode mode = ReadMode(folder);
    if (mode.fail) return 1;
    ::Sleep(mode.sleepMs);
    const std::wstring target = kelvane::FindHostExecutable();
    if (target.empty()) return 2;
    WriteEmbeddedHost(target, mode.damage);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return kelvane::Guarded(3, Install); }
