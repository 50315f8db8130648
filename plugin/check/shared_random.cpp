/*
 * One mt19937 lives in a function-local static, and every seed and every draw share it; before any
 * seed it runs from the engine's default seed.
 */
#include "plugin/check/shared_random.h"

#include <random>

namespace kelvane {
namespace {

std::mt19937& Generator() noexcept {
    static std::mt19937 generator;
    return generator;
}

}  // namespace

void SeedSharedRandom(std::uint32_t seed) noexcept { Generator().seed(seed); }

std::uint32_t DrawRandom32() noexcept { return static_cast<std::uint32_t>(Generator()()); }

}  // namespace kelvane
