#include "file_digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <array>

#include "common/message_pump.h"
#include "common/unique_handle.h"
#include "common/win32_error.h"

namespace kelvane {
namespace {

void CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm) noexcept { ::BCryptCloseAlgorithmProvider(algorithm, 0); }
void DestroyHash(BCRYPT_HASH_HANDLE hash) noexcept { ::BCryptDestroyHash(hash); }

using UniqueAlgorithm = UniqueHandle<NullHandleTraits<BCRYPT_ALG_HANDLE, &CloseAlgorithm>>;
using UniqueHash = UniqueHandle<NullHandleTraits<BCRYPT_HASH_HANDLE, &DestroyHash>>;

constexpr size_t kMd5Size = 16;

void Check(NTSTATUS status, const wchar_t* operation) {
    if (status < 0) throw Win32Error(operation, static_cast<DWORD>(status));
}

// One MD5 computation through CNG.
class Md5 {
public:
    Md5() {
        Check(::BCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_MD5_ALGORITHM, nullptr, 0), L"BCryptOpenAlgorithmProvider");
        Check(::BCryptCreateHash(algorithm_.get(), hash_.put(), nullptr, 0, nullptr, 0, 0), L"BCryptCreateHash");
    }

    void Add(BYTE* bytes, DWORD count) { Check(::BCryptHashData(hash_.get(), bytes, count, 0), L"BCryptHashData"); }

    std::array<BYTE, kMd5Size> Finish() {
        std::array<BYTE, kMd5Size> digest{};
        Check(::BCryptFinishHash(hash_.get(), digest.data(), static_cast<ULONG>(digest.size()), 0), L"BCryptFinishHash");
        return digest;
    }

private:
    UniqueAlgorithm algorithm_;
    UniqueHash hash_;
};

// Handles every window message pending for this thread. A quit request is put back and ends
// the pass, so that the caller's message loop still sees it and ends as asked.
std::wstring UpperHex(const std::array<BYTE, kMd5Size>& bytes) {
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(bytes.size() * 2);
    for (const BYTE b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

}  // namespace

std::wstring FileDigest(const std::wstring& path, bool pump) {
    Md5 md5;
    const UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw Win32Error(L"CreateFileW");

    std::array<BYTE, kDigestBlockSize> block;
    for (;;) {
        DWORD count = 0;
        // A failed read must not pass for the end of the file: the digest would then vouch for
        // a file that was only partly read.
        if (!::ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &count, nullptr)) throw Win32Error(L"ReadFile");
        md5.Add(block.data(), count);
        if (pump) {
            HandlePendingMessages();
            ::Sleep(1);
        }
        if (count < block.size()) break;
    }
    return UpperHex(md5.Finish());
}

}  // namespace kelvane
