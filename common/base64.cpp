/*
 * Encodes bytes as standard Base64 with "=" fill, and decodes leniently without ever failing.
 * Decoding looks characters up in a table built at compile time from the alphabet.
 */
#include "common/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kelvane {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> table{};
    // Bytes outside the alphabet, "=" among them, keep the table's zero, so they count as zero
    // bits, the same as 'A'.
    for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return table;
}
constexpr auto kDecodeTable = MakeDecodeTable();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string text;
    // Four characters per started group of three: 4 bytes reserve 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
        // A group of n real bytes yields n+1 alphabet characters, and "=" fills the rest: 1 byte
        // gives two characters and "==".
        for (size_t k = 0; k < 4; ++k) text += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

std::string DecodeBase64(std::string_view text) {
    const size_t groups = text.size() / 4;
    std::string bytes;
    bytes.reserve(groups * 3);
    for (size_t g = 0; g < groups; ++g) {
        const std::string_view quad = text.substr(g * 4, 4);
        uint32_t group = 0;
        for (const char c : quad) group = (group << 6) | kDecodeTable[static_cast<uint8_t>(c)];
        bytes += static_cast<char>(group >> 16);
        bytes += static_cast<char>((group >> 8) & 0xFF);
        bytes += static_cast<char>(group & 0xFF);
    }
    if (groups > 0) {
        size_t fill = 0;
        // Only the last full group's "=" are counted, at most 3 bytes are dropped, and an empty
        // text skips this step.
        for (const char c : text.substr((groups - 1) * 4, 4)) fill += c == '=';
        bytes.resize(bytes.size() - std::min<size_t>(fill, 3));
    }
    return bytes;
}

}  // namespace kelvane
