#include "tools/publish_digest.h"

#include <stdexcept>

#ifdef _WIN32
#include "common/errors.h"
#include "common/file_digest.h"
#else
#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>
#endif

namespace kelvane::publish {

#ifdef _WIN32

std::string DigestOfFile(const std::filesystem::path& path) {
    try {
        std::string text;
        for (const wchar_t c : FileDigest(path.wstring(), false)) text += static_cast<char>(c);
        return text;
    } catch (const DisplayableError& e) {
        throw std::runtime_error(e.what());
    }
}

#else

std::string DigestOfFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || !EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr)) throw std::runtime_error("MD5 unavailable");
    std::array<char, 16384> block;
    while (file.read(block.data(), block.size()) || file.gcount() > 0)
        EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(file.gcount()));
    if (file.bad()) throw std::runtime_error("cannot read " + path.string());
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &size);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

#endif

}  // namespace kelvane::publish
