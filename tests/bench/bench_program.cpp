/*
 * Runs a benchmark after checking its argument count, and turns any exception into one line on
 * standard error.
 */
#include "tests/bench/bench_program.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "common/code_page_text.h"
#include "common/integer_text.h"

namespace kelvane::bench {

int RunBenchmark(const Program& program, int argc, wchar_t** argv) {
    // argv[0] is not counted, so a program with argumentCount 2 needs argc of 3.
    const Arguments arguments(argv + 1, argv + argc);
    if (arguments.size() != program.argumentCount) {
        std::fprintf(stderr, "usage: %s\n", program.usage);
        return 2;
    }
    try {
        program.run(arguments);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "benchmark failed\n");
    }
    return 1;
}

int PositiveCount(const std::wstring& text) {
    const auto value = ParseInt32(std::wstring_view(text));
    // Zero, negative numbers and text that does not parse all throw; the text is converted to
    // UTF-8 for the narrow message.
    if (!value || *value <= 0) throw std::invalid_argument("not a positive count: " + ToCodePage(text, CP_UTF8));
    return *value;
}

}  // namespace kelvane::bench
