/*
 * Reads, writes and judges the claim lines of a signed page. ReadPageClaims splits the decoded
 * text into lines, counts the lines starting with each claim key and parses the first value of
 * each with ParseSerial, IsProductName and ParseUtcTime. PageClaimLines writes the keys back in
 * the same order. JudgePageClaims ranks parsed claims against the highest serial accepted, the
 * build's product and the current time, all times being whole UTC seconds since 1970.
 */
#include "manifest/page_claims.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "manifest/manifest_signature.h"

namespace kelvane {
namespace {

namespace chrono = std::chrono;

constexpr uint64_t kHighestSerial = 0x7FFF'FFFF'FFFF'FFFF;
constexpr size_t kLongestProductName = 40;

struct KeyLines {
    size_t count = 0;
    std::wstring_view value;  // of the first
};

// Counts the lines that begin with the key and keeps the first one's value with the key cut off;
// callers use the count to refuse a key at the start of no line or of several.
KeyLines LinesStartingWith(const std::vector<std::wstring_view>& lines, std::wstring_view key) {
    KeyLines found;
    for (const std::wstring_view line : lines) {
        if (!line.starts_with(key)) continue;
        if (found.count++ == 0) found.value = line.substr(key.size());
    }
    return found;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The number of the digits at text[position, position + width), or nothing.
std::optional<int> DigitsAt(std::wstring_view text, size_t position, size_t width) {
    int value = 0;
    // Reads width characters from position without checking the text's length, so the caller must
    // have checked it, as ParseUtcTime does against its shape.
    for (size_t i = position; i < position + width; ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - L'0');
    }
    return value;
}

std::wstring Padded(int value, size_t width) {
    std::wstring text = std::to_wstring(value);
    // Pads with zeros on the left up to width, and a longer number stays whole: 7 at width 2 gives
    // "07".
    return std::wstring(width > text.size() ? width - text.size() : 0, L'0') + text;
}

// floor rounds a time before 1970 down to the start of its own day, so the seconds past the day
// start are never negative.
chrono::sys_days DayStart(UtcSeconds time) { return chrono::floor<chrono::days>(chrono::sys_seconds(chrono::seconds(time))); }

UtcSeconds SecondsOf(chrono::sys_days day) { return chrono::duration_cast<chrono::seconds>(day.time_since_epoch()).count(); }

std::wstring DateText(chrono::sys_days start) {
    const chrono::year_month_day day(start);
    return Padded(static_cast<int>(day.year()), 4) + L"-" + Padded(static_cast<int>(static_cast<unsigned>(day.month())), 2) +
           L"-" + Padded(static_cast<int>(static_cast<unsigned>(day.day())), 2);
}

}  // namespace

std::optional<PageClaims> ReadPageClaims(std::wstring_view manifestText) {
    const std::vector<std::wstring_view> lines = ManifestLines(manifestText);
    const KeyLines serial = LinesStartingWith(lines, kSerialKey);
    const KeyLines product = LinesStartingWith(lines, kProductKey);
    const KeyLines expires = LinesStartingWith(lines, kExpiresKey);
    // A missing "expires=" passes here; JudgePageClaims turns it into Incomplete.
    if (serial.count != 1 || product.count != 1 || expires.count > 1) return std::nullopt;

    PageClaims claims;
    const auto serialNumber = ParseSerial(serial.value);
    if (!serialNumber || !IsProductName(product.value)) return std::nullopt;
    claims.serial = *serialNumber;
    claims.product = product.value;
    if (expires.count == 1) {
        claims.expires = ParseUtcTime(expires.value);
        if (!claims.expires) return std::nullopt;
    }
    return claims;
}

std::wstring PageClaimLines(const PageClaims& claims) {
    std::wstring lines = std::wstring(kSerialKey) + std::to_wstring(claims.serial) + std::wstring(kLineEnd);
    lines += std::wstring(kProductKey) + claims.product + std::wstring(kLineEnd);
    if (claims.expires) lines += std::wstring(kExpiresKey) + UtcTimeText(*claims.expires) + std::wstring(kLineEnd);
    return lines;
}

PageFreshness JudgePageClaims(const std::optional<PageClaims>& claims, std::optional<uint64_t> highestSerialAccepted,
                              std::wstring_view product, UtcSeconds now) {
    if (!claims || !claims->expires) return PageFreshness::Incomplete;
    // Only a strictly lower serial is older, and with no serial accepted yet any serial passes.
    if (highestSerialAccepted && claims->serial < *highestSerialAccepted) return PageFreshness::Older;
    if (claims->product != product) return PageFreshness::OtherProduct;
    // A time equal to the expiry still counts as current; only a later second expires the page.
    if (claims->expires && now > *claims->expires) return PageFreshness::Expired;
    return PageFreshness::Current;
}

std::optional<uint64_t> ParseSerial(std::wstring_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return std::nullopt;
    uint64_t value = 0;
    for (const wchar_t digit : text) {
        const uint64_t next = static_cast<uint64_t>(digit - L'0');
        // Checks before multiplying, so value * 10 + next never passes the limit: with value
        // 922337203685477580, next 7 gives exactly 2^63 - 1 and is kept, while next 8 is refused.
        if (value > (kHighestSerial - next) / 10) return std::nullopt;
        value = value * 10 + next;
    }
    return value;
}

bool IsProductName(std::wstring_view text) {
    return !text.empty() && text.size() <= kLongestProductName && std::all_of(text.begin(), text.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || IsDigit(c) || c == L'.' || c == L'-';
    });
}

std::optional<UtcSeconds> ParseUtcTime(std::wstring_view text) {
    constexpr std::wstring_view kShape = L"0000-00-00T00:00:00Z";
    if (text.size() != kShape.size()) return std::nullopt;
    // Each '0' in the shape marks a digit slot that DigitsAt checks below, and every other
    // character must match exactly, so a lower-case 't' or 'z' is refused.
    for (size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] != L'0' && text[i] != kShape[i]) return std::nullopt;
    }
    const auto year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
    const auto hour = DigitsAt(text, 11, 2), minute = DigitsAt(text, 14, 2), second = DigitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const chrono::year_month_day date{chrono::year(*year), chrono::month(static_cast<unsigned>(*month)),
                                      chrono::day(static_cast<unsigned>(*day))};
    // date.ok() refuses days that a month lacks, such as a 30th of February.
    if (*year < 1970 || !date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    return SecondsOf(chrono::sys_days(date)) + *hour * 3600 + *minute * 60 + *second;
}

std::wstring UtcTimeText(UtcSeconds time) {
    const chrono::sys_days day = DayStart(time);
    // Seconds since the day's start, 0 to 86399: for 90061 the day starts at 86400, leaving 3661,
    // which is written as 01:01:01.
    const int seconds = static_cast<int>(time - SecondsOf(day));
    return DateText(day) + L"T" + Padded(seconds / 3600, 2) + L":" + Padded(seconds / 60 % 60, 2) + L":" +
           Padded(seconds % 60, 2) + L"Z";
}

std::wstring UtcDateText(UtcSeconds time) { return DateText(DayStart(time)); }

}  // namespace kelvane
