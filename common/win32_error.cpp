/*
 * Builds Win32Error's displayable message from the operation name, the numeric code and the
 * system's text for that code, which SystemErrorText fetches through FormatMessageW.
 */
#include "common/win32_error.h"

#include "common/unique_handle.h"

namespace kelvane {
namespace {

std::wstring Describe(const std::wstring& operation, DWORD code) {
    std::wstring text = operation + L" に失敗しました (エラー " + std::to_wstring(code);
    const std::wstring system = SystemErrorText(code);
    if (!system.empty()) text += L": " + system;
    return text + L")";
}

}  // namespace

Win32Error::Win32Error(std::wstring operation, DWORD code)
    : DisplayableError(Describe(operation, code)), operation_(std::move(operation)), code_(code) {}

std::wstring SystemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The owner frees the system-allocated buffer with LocalFree on every way out, even when
    // building the string throws.
    const UniqueLocalMemory owner(buffer);
    std::wstring text(buffer ? buffer : L"", length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return text;
}

}  // namespace kelvane
