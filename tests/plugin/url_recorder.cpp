// Stands in for the browser while a test runs: the address the shell was asked to open is
// appended as a UTF-8 line to the file that KELVANE_URL_RECORD names; without it, nothing happens.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/environment_variable.h"
#include "common/utf8_text.h"

int wmain(int argc, wchar_t** argv) {
    const std::wstring recordPath = kelvane::EnvironmentVariable(L"KELVANE_URL_RECORD");
    if (recordPath.empty() || argc < 2) return 0;
    std::FILE* record = _wfopen(recordPath.c_str(), L"ab");
    if (!record) return 1;
    const std::string line = kelvane::ToUtf8(argv[1]) + "\n";
    std::fwrite(line.data(), 1, line.size(), record);
    std::fclose(record);
    return 0;
}
