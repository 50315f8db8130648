// Stands in for a program that looks at a fresh file, as a real-time scanner does: opens the file
// without sharing anything, sets the named event once it holds it, and lets go after the
// milliseconds given. Arguments: PATH MILLISECONDS EVENT.
#include <windows.h>

#include <cwchar>

#include "common/unique_handle.h"

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 4) return 2;
    const kelvane::UniqueFile file(
        ::CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 1;
    const kelvane::UniqueHandleObject held(::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]));
    if (!held) return 1;
    ::SetEvent(held.get());
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    return 0;
}
