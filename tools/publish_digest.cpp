/*
 * Computes a file's digest as upper-case hexadecimal text. The Windows build reads the file
 * through CreateFileW and DigestOfOpenFile; other builds read it through std::ifstream and
 * OpenSSL's EVP interface. Both report failure as std::runtime_error, so callers catch a single
 * type on every platform.
 */
#include "tools/publish_digest.h"

#include <stdexcept>

#include "common/latin1.h"

#ifdef _WIN32
#include "common/errors.h"
#include "common/file_digest.h"
#include "common/unique_handle.h"
#include "common/win32_error.h"
#else
#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>
#endif

namespace kelvane::publish {

#ifdef _WIN32

std::string DigestOfFile(const std::filesystem::path& path, DigestAlgorithm algorithm) {
    try {
        const UniqueFile file(
            ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) throw Win32Error(L"CreateFileW");
        return NarrowLatin1(DigestOfOpenFile(file.get(), algorithm));
    } catch (const DisplayableError& e) {
        throw std::runtime_error(e.what());
    }
}

#else

std::string DigestOfFile(const std::filesystem::path& path, DigestAlgorithm algorithm) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Any algorithm other than Md5 uses SHA-256.
    const EVP_MD* method = algorithm == DigestAlgorithm::Md5 ? EVP_md5() : EVP_sha256();
    if (!context || !EVP_DigestInit_ex(context.get(), method, nullptr)) throw std::runtime_error("digest unavailable");
    std::array<char, 16384> block;
    // The loop also runs for the last short block: read fails at end of file, but gcount still
    // holds the bytes read. A 20000-byte file gives 16384, then 3616, then stops at a count of 0.
    while (file.read(block.data(), block.size()) || file.gcount() > 0)
        EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(file.gcount()));
    // bad() separates a read error from end of file, which sets only eof and fail.
    if (file.bad()) throw std::runtime_error("cannot read " + path.string());
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned int size = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &size);
    // size is the digest's length: MD5's 16 bytes give 32 digits, SHA-256's 32 give 64.
    return NarrowLatin1(UpperHexText(std::span(digest.data(), size)));
}

#endif

}  // namespace kelvane::publish
