// The host's uninstall entry in the machine's registry, which names where the host is installed:
// the updater verifies and restarts the host found there, and the stand-in installer writes it there.
#pragma once

#include <string>

namespace kelvane {

inline constexpr wchar_t kHostUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\B2";
inline constexpr wchar_t kUninstallStringValue[] = L"UninstallString";
inline constexpr wchar_t kUninstallEntryNotText[] = L"Becky!のアンインストール情報(UninstallString)が文字列ではありません。";
inline constexpr wchar_t kUninstallEntryVariableRefused[] =
    L"Becky!のアンインストール情報(UninstallString)にシステムのフォルダー以外の環境変数があります。";

// The entry's "UninstallString", read in the 32-bit registry view where the 32-bit host
// registers itself, else, when that view gives nothing, in the 64-bit view; an expandable string comes back with its system folders expanded from the
// system itself (ExpandSystemFolders). Empty when the key or the value is missing or unreadable.
// A value of another registry type raises a DisplayableError with kUninstallEntryNotText, an
// expandable one with any other variable one with kUninstallEntryVariableRefused.
std::wstring ReadHostUninstallString();

// Where the installed host executable is expected; empty when the entry names nothing.
std::wstring FindHostExecutable();

}  // namespace kelvane
