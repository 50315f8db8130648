// What one check has learnt about finding the system's proxy: how much of its time for detection
// and scripts is left, and which of them failed. Kept free of Windows so that the rules are tested
// on their own; system_proxy.cpp asks and reports.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace kelvane {

class DiscoveryMemory {
public:
    // Detection and the scripts together, in one check: a network that answers none of them costs
    // the user no more than this before the next setting takes over.
    static constexpr int64_t kTimeMs = 5000;
    // The name under which detection is remembered beside the scripts' addresses.
    static constexpr wchar_t kDetection[] = L"<detection>";

    // Whether the source (a script's address, or kDetection) is worth asking: it has not failed in
    // this check, and time is left.
    bool MayAsk(const std::wstring& source) const;
    int64_t MsLeft() const noexcept { return msLeft_; }

    // A lookup waited this long; what it waited is gone from the check's time.
    void Spent(int64_t ms) noexcept;
    // A source that failed, found nothing or ran out of time is not asked again in this check:
    // the mirrors and redirects of a check must not each wait for it anew.
    void Failed(const std::wstring& source);

    // The script that detection found in this check, so that later addresses do not detect again.
    const std::wstring& DetectedScript() const noexcept { return detectedScript_; }
    void Detected(std::wstring scriptUrl) { detectedScript_ = std::move(scriptUrl); }

private:
    int64_t msLeft_ = kTimeMs;
    std::set<std::wstring> failed_;
    std::wstring detectedScript_;
};

}  // namespace kelvane
