/*
 * Tracks one check's remaining discovery time and its failed sources.
 */
#include "plugin/http/discovery_memory.h"

#include <algorithm>

namespace kelvane {

bool DiscoveryMemory::MayAsk(const std::wstring& source) const { return msLeft_ > 0 && !failed_.contains(source); }

// A negative wait counts as zero, and the time left stops at zero.
void DiscoveryMemory::Spent(int64_t ms) noexcept { msLeft_ = std::max<int64_t>(msLeft_ - std::max<int64_t>(ms, 0), 0); }

void DiscoveryMemory::Failed(const std::wstring& source) { failed_.insert(source); }

}  // namespace kelvane
