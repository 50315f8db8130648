/*
 * Opens the file for writing, replacing any earlier one and sharing it with no other handle, then
 * appends each chunk synchronously and counts the bytes written; a failed or short write throws.
 */
#include "tests/bench/file_sink.h"

#include "common/win32_error.h"

namespace kelvane::bench {

FileSink::FileSink(const std::wstring& path)
    : file_(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (!file_) throw Win32Error(L"CreateFileW " + path);
}

void FileSink::Append(const char* bytes, size_t count) {
    DWORD written = 0;
    if (!::WriteFile(file_.get(), bytes, static_cast<DWORD>(count), &written, nullptr) || written != count)
        throw Win32Error(L"WriteFile");
    size_ += written;
}

}  // namespace kelvane::bench
