// A small program that the system tests start as another process: writes what it sees of the
// system, and its arguments, into "<own path>.report".
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/module_paths.h"
#include "common/process_start.h"
#include "common/system_version.h"
#include "common/unique_handle.h"
#include "common/utf8_text.h"

namespace {

// Argument zero, the program itself, is skipped; each later argument gets its own UTF-8 line. The
// count line ahead of them is count - 1.
int Report(int count, wchar_t** arguments) {
    wchar_t own[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::wstring ignoredProgram = L"x", noParameters;
    // Only the record's lpVerb is reported, so the program and parameters given do not matter.
    const SHELLEXECUTEINFOW record = kelvane::ElevatedLaunchRecord(nullptr, ignoredProgram, noParameters);

    // Binary mode keeps each line ending a lone LF.
    std::ofstream report(std::filesystem::path(std::wstring(own) + L".report"), std::ios::binary);
    report << "vista=" << kelvane::IsVistaOrLater() << '\n'
           << "verb=" << kelvane::ToUtf8(record.lpVerb) << '\n'
           << "module=" << kelvane::ToUtf8(kelvane::GetModulePath()) << '\n'
           << "arguments=" << count - 1 << '\n';
    for (int i = 1; i < count; ++i) report << "argument=" << kelvane::ToUtf8(arguments[i]) << '\n';
    return 0;
}

}  // namespace

int wmain(int, wchar_t*[]) {
    int count = 0;
    // The arguments come from CommandLineToArgvW, not wmain's own. If the split fails, arguments
    // is null and count stays 0, so the report says -1 and lists none.
    const kelvane::UniqueLocalMemory owner(::CommandLineToArgvW(::GetCommandLineW(), &count));
    auto** arguments = static_cast<wchar_t**>(owner.get());
    return Report(count, arguments);
}
