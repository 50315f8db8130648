/*
 * Builds the DefaultConnectionSettings value byte by byte and stores it as REG_BINARY under the
 * current user's Connections key, creating the key when needed. AppendDword lays out little-endian
 * numbers and AppendCounted length-prefixed strings; WriteInternetSettings strings them together
 * in the order the header describes.
 */
#include "tests/support/internet_settings.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace kelvane::testing {
namespace {

// Low byte first: 0x12345678 becomes 78 56 34 12.
void AppendDword(std::vector<BYTE>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<BYTE>(value >> shift));
}

// The length counts characters, and each character then adds one byte, its low byte, so "ab" gives
// 02 00 00 00 61 62.
void AppendCounted(std::vector<BYTE>& bytes, const std::wstring& text) {
    AppendDword(bytes, static_cast<uint32_t>(text.size()));
    for (const wchar_t c : text) bytes.push_back(static_cast<BYTE>(c));
}

}  // namespace

// A version, a counter, the flags, then the proxy, the bypass list and the script's address as
// counted strings, then zeros.
void WriteInternetSettings(uint32_t flags, const std::wstring& proxy, const std::wstring& bypass, const std::wstring& script) {
    // Goes up by one on each call within the process, so each write carries a higher counter than
    // the one before, 1 for the first.
    static uint32_t counter = 0;
    std::vector<BYTE> bytes;
    AppendDword(bytes, 0x46);
    AppendDword(bytes, ++counter);
    AppendDword(bytes, flags);
    AppendCounted(bytes, proxy);
    AppendCounted(bytes, bypass);
    AppendCounted(bytes, script);
    // resize fills the 32 added bytes with zeros.
    bytes.resize(bytes.size() + 32);
    HKEY key = nullptr;
    LONG result =
        ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections", 0,
                          nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        result =
            ::RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
        ::RegCloseKey(key);
    }
    // Covers a failure of either the create or the set call, since result holds whichever of them
    // ran last.
    if (result != ERROR_SUCCESS) throw std::runtime_error("cannot write the Internet settings: error " + std::to_string(result));
}

}  // namespace kelvane::testing
