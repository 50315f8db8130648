// Stands in for the browser while a test runs: the address the shell was asked to open is
// appended as a UTF-8 line to the file that KELVANE_URL_RECORD names; without it, nothing happens.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/errors.h"

int wmain(int argc, wchar_t** argv) {
    wchar_t recordPath[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"KELVANE_URL_RECORD", recordPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || argc < 2) return 0;
    std::FILE* record = _wfopen(recordPath, L"ab");
    if (!record) return 1;
    const std::string line = kelvane::ToUtf8(argv[1]) + "\n";
    std::fwrite(line.data(), 1, line.size(), record);
    std::fclose(record);
    return 0;
}
