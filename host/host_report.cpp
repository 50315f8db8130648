/*
 * Keeps one process-wide report file, which OpenReport replaces and Report appends lines to;
 * flattening fields means tabs and line breaks in the file only ever separate fields and lines.
 */
#include "host/host_report.h"

#include <cstdio>

#include "common/utf8_text.h"

namespace kelvane::standin {
namespace {

std::FILE* reportFile = nullptr;

std::wstring Flattened(std::wstring_view field) {
    std::wstring text(field);
    for (wchar_t& c : text) {
        if (c == L'\t' || c == L'\r' || c == L'\n') c = L' ';
    }
    return text;
}

}  // namespace

void OpenReport(const std::wstring& path) {
    if (reportFile) std::fclose(reportFile);
    // When the file cannot be opened, reportFile stays null, so later Report calls drop their
    // lines.
    reportFile = _wfopen(path.c_str(), L"wb");
}

void Report(std::initializer_list<std::wstring_view> fields) {
    if (!reportFile) return;
    std::wstring line;
    bool first = true;
    for (const std::wstring_view field : fields) {
        if (!first) line += L'\t';
        line += Flattened(field);
        first = false;
    }
    const std::string bytes = ToUtf8(line) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), reportFile);
    std::fflush(reportFile);
}

std::wstring HexBytes(std::string_view bytes) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (const char b : bytes) {
        const auto value = static_cast<unsigned char>(b);
        text += kDigits[value >> 4];
        // Example: byte 0xA7 gives 'A' from its high four bits and '7' from its low four.
        text += kDigits[value & 0xF];
    }
    return text;
}

}  // namespace kelvane::standin
