// Where a benchmark's download goes: a file, replaced at the start, written as the body arrives,
// as the plug-in saves an installer.
#pragma once

#include <cstdint>
#include <string>

#include "common/unique_handle.h"

namespace kelvane::bench {

class FileSink {
public:
    explicit FileSink(const std::wstring& path);
    void Append(const char* bytes, size_t count);
    int64_t Size() const noexcept { return size_; }

private:
    UniqueFile file_;
    int64_t size_ = 0;
};

}  // namespace kelvane::bench
