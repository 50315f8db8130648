// The plug-in's one pseudo-random generator: seeded when the plug-in starts, drawn by the
// periodic trigger and by the choice of a download mirror.
#pragma once

#include <cstdint>

namespace kelvane {

void SeedSharedRandom(std::uint32_t seed) noexcept;

// A draw uniform over all 32-bit values.
std::uint32_t DrawRandom32() noexcept;

}  // namespace kelvane
