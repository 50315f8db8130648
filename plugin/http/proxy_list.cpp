/*
 * Turns a proxy script's answer into the ordered list of proxies to try, with an empty string
 * standing for a direct connection. The answer is first cut into entries at ";", each entry into
 * words at blanks or commas, and each word is classified: a keyword takes the word after it as its
 * address, a bare word is an address itself, and "DIRECT" ends the list.
 */
#include "plugin/http/proxy_list.h"

#include "common/ascii_text.h"

namespace kelvane {
namespace {

// Between the proxies of one entry: blanks in WinHTTP's own form, commas in what Wine hands over.
bool SeparatesWords(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L','; }

std::vector<std::wstring_view> Split(std::wstring_view text, bool (*separates)(wchar_t)) {
    std::vector<std::wstring_view> parts;
    size_t start = 0;
    // The loop runs one step past the end so that the last part is flushed; runs of separators
    // give no empty parts, so "a;;b" yields "a" and "b".
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !separates(text[i])) continue;
        if (i > start) parts.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

enum class Word { Direct, ProxyKeyword, Socks, Address };

Word Classify(std::wstring_view word) {
    if (EqualsIgnoringAsciiCase(word, L"DIRECT")) return Word::Direct;
    if (EqualsIgnoringAsciiCase(word, L"PROXY") || EqualsIgnoringAsciiCase(word, L"HTTP") ||
        EqualsIgnoringAsciiCase(word, L"HTTPS"))
        return Word::ProxyKeyword;
    if (EqualsIgnoringAsciiCase(word, L"SOCKS") || EqualsIgnoringAsciiCase(word, L"SOCKS4") ||
        EqualsIgnoringAsciiCase(word, L"SOCKS5"))
        return Word::Socks;
    // A bare word is WinHTTP's own form of a proxy: "host:port" or "host".
    return Word::Address;
}

}  // namespace

std::vector<std::wstring> ProxyCandidates(std::wstring_view answer) {
    std::vector<std::wstring> candidates;
    for (const std::wstring_view entry : Split(answer, [](wchar_t c) { return c == L';'; })) {
        const std::vector<std::wstring_view> words = Split(entry, SeparatesWords);
        for (size_t i = 0; i < words.size(); ++i) {
            switch (Classify(words[i])) {
            // Returning here drops every later entry, so "PROXY p:1; DIRECT; PROXY q:2" gives
            // "p:1" and "".
            case Word::Direct: candidates.emplace_back(); return candidates;
            case Word::ProxyKeyword:
                // The ++i consumes the address, so it is not classified again as a bare word; a
                // keyword with no word after it adds nothing.
                if (i + 1 < words.size()) candidates.emplace_back(words[++i]);
                break;
            // A trailing "SOCKS" with no address pushes i past the end, which simply ends the
            // loop.
            case Word::Socks: ++i; break;  // with the address that follows it
            case Word::Address: candidates.emplace_back(words[i]); break;
            }
        }
    }
    // An answer that names nothing usable, such as "" or "SOCKS s:1080", becomes a single direct
    // connection rather than an empty list.
    if (candidates.empty()) candidates.emplace_back();
    return candidates;
}

}  // namespace kelvane
