// Stands in for the updater in the plug-in's tests: records the command line it was started with
// in "updater-command-line.txt" beside itself (UTF-8), and its process id as a "started" line of
// the process record, and ends, so that a test sees what the plug-in handed over without
// anything being installed.
#include <windows.h>

#include <fstream>
#include <string>

#include "common/errors.h"
#include "common/utf8_text.h"
#include "tests/plugin/process_record.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    kelvane::AppendProcessRecordLine("started\t" + std::to_string(::GetCurrentProcessId()) + "\n");
    std::wstring record(path);
    record = record.substr(0, record.rfind(L'\\') + 1) + L"updater-command-line.txt";
    std::ofstream(record.c_str(), std::ios::binary) << kelvane::ToUtf8(::GetCommandLineW());
    return 0;
}
