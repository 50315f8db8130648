#include "tools/publish_digest.h"

#include <stdexcept>

#include "common/latin1.h"

#ifdef _WIN32
#include "common/errors.h"
#include "common/file_digest.h"
#else
#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

#include "common/digest_text.h"
#endif

namespace kelvane::publish {

#ifdef _WIN32

std::string DigestOfFile(const std::filesystem::path& path) {
    try {
        return NarrowLatin1(FileDigest(path.wstring(), false));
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
    return NarrowLatin1(UpperHexText(std::span(digest.data(), size)));
}

#endif

}  // namespace kelvane::publish
