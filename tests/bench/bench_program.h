// The frame of every benchmark program: its arguments checked against its usage, and any failure
// one line on standard error with exit status 1. A benchmark that cannot run says why; one that
// runs slowly still succeeds.
#pragma once

#include <string>
#include <vector>

namespace kelvane::bench {

using Arguments = std::vector<std::wstring>;

struct Program {
    const char* usage;  // printed when the count of arguments is wrong
    size_t argumentCount;
    void (*run)(const Arguments& arguments);
};

int RunBenchmark(const Program& program, int argc, wchar_t** argv);

// A count of runs, pairs or bytes: a positive integer, or the program stops saying so.
int PositiveCount(const std::wstring& text);

}  // namespace kelvane::bench
