#include "common/file_digest.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "common/cng_handles.h"
#include "common/held_file_access.h"
#include "common/message_pump.h"
#include "common/unique_handle.h"
#include "common/win32_error.h"

namespace kelvane {
namespace {

void Check(NTSTATUS status, const wchar_t* operation) {
    if (status < 0) throw Win32Error(operation, static_cast<DWORD>(status));
}

const wchar_t* CngAlgorithmName(DigestAlgorithm algorithm) {
    return algorithm == DigestAlgorithm::Md5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA256_ALGORITHM;
}

// One hash computation through CNG.
class Hash {
public:
    explicit Hash(DigestAlgorithm algorithm) : size_(DigestSize(algorithm)) {
        Check(::BCryptOpenAlgorithmProvider(algorithm_.put(), CngAlgorithmName(algorithm), nullptr, 0),
              L"BCryptOpenAlgorithmProvider");
        Check(::BCryptCreateHash(algorithm_.get(), hash_.put(), nullptr, 0, nullptr, 0, 0), L"BCryptCreateHash");
    }

    void Add(const BYTE* bytes, DWORD count) {
        // CNG reads the input without changing it; its signature only lacks the const.
        Check(::BCryptHashData(hash_.get(), const_cast<BYTE*>(bytes), count, 0), L"BCryptHashData");
    }

    std::vector<uint8_t> Finish() {
        std::vector<uint8_t> digest(size_);
        Check(::BCryptFinishHash(hash_.get(), digest.data(), static_cast<ULONG>(digest.size()), 0), L"BCryptFinishHash");
        return digest;
    }

private:
    size_t size_;
    UniqueAlgorithm algorithm_;
    UniqueHash hash_;
};

// Feeds the file from its current position to its end into one hash per algorithm, handing
// every block to afterBlock; the digest texts in the algorithms' order.
std::vector<std::wstring> DigestsToEnd(HANDLE file, std::span<const DigestAlgorithm> algorithms,
                                       const std::function<void(std::span<const BYTE>)>& afterBlock) {
    std::vector<Hash> hashes(algorithms.begin(), algorithms.end());
    std::array<BYTE, kDigestBlockSize> block;
    for (;;) {
        DWORD count = 0;
        // A failed read must not pass for the end of the file: the digest would then vouch for
        // a file that was only partly read.
        if (!::ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &count, nullptr)) throw Win32Error(L"ReadFile");
        for (Hash& hash : hashes) hash.Add(block.data(), count);
        afterBlock(std::span<const BYTE>(block.data(), count));
        if (count < block.size()) break;
    }
    std::vector<std::wstring> texts;
    for (Hash& hash : hashes) texts.push_back(UpperHexText(hash.Finish()));
    return texts;
}

// Keeps the caller's windows responding between blocks, and stops when the thread is to quit
// or the caller cancels. No sleep: a sleep lasts a timer tick (about 15.6 ms on a stock system),
// which would stretch the digest of a 64 MiB installer from a tenth of a second to over a minute.
// Nor a pass through the queue after every block: under Wine each look at an empty queue costs
// about as much as the block's MD5. A pass once a slice keeps the window as quick to answer as
// anyone can see; a cancellation comes from a message handled in a pass, and is taken right there.
class MessagePass {
public:
    explicit MessagePass(const CancelSignal* cancel) : cancel_(cancel) {}

    void AfterBlock() {
        const ULONGLONG now = ::GetTickCount64();
        if (now - last_ < kSliceMs) return;
        last_ = now;
        if (!HandlePendingMessages()) throw OperationCancelled();
        if (cancel_) cancel_->ThrowIfCancelled();
    }

private:
    static constexpr ULONGLONG kSliceMs = 10;

    const CancelSignal* cancel_;
    // The first block passes at once: what waited before the digest began waits no longer.
    ULONGLONG last_ = 0;
};

}  // namespace

std::wstring FileDigest(const std::wstring& path, bool pump, const CancelSignal* cancel) {
    const DigestAlgorithm md5[] = {DigestAlgorithm::Md5};
    return FileDigests(path, md5, pump, cancel).front();
}

std::vector<std::wstring> FileDigests(const std::wstring& path, std::span<const DigestAlgorithm> algorithms, bool pump,
                                      const CancelSignal* cancel) {
    // Nobody may write while it is read; another reader (a second host of the user's checking
    // the same installer) may.
    // A file held for a moment (a scanner looking at a fresh download) is waited for.
    const UniqueFile file = OpenFileWhenFree(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                             pump ? PumpingPause(cancel) : HeldFilePause(SleepingPause));
    if (!file) throw Win32Error(L"CreateFileW");
    if (!pump) return DigestsToEnd(file.get(), algorithms, [](std::span<const BYTE>) {});
    MessagePass messages(cancel);
    return DigestsToEnd(file.get(), algorithms, [&messages](std::span<const BYTE>) { messages.AfterBlock(); });
}

std::wstring DigestOfOpenFile(HANDLE file, DigestAlgorithm algorithm) {
    if (!::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) throw Win32Error(L"SetFilePointerEx");
    return DigestsToEnd(file, std::span(&algorithm, 1), [](std::span<const BYTE>) {}).front();
}

std::wstring DigestWhileCopying(HANDLE source, HANDLE target, DigestAlgorithm algorithm) {
    if (!::SetFilePointerEx(source, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) throw Win32Error(L"SetFilePointerEx");
    const auto write = [target](std::span<const BYTE> block) {
        DWORD written = 0;
        if (!::WriteFile(target, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) || written != block.size())
            throw Win32Error(L"WriteFile");
    };
    return DigestsToEnd(source, std::span(&algorithm, 1), write).front();
}

std::vector<uint8_t> DigestOfBytes(std::string_view bytes, DigestAlgorithm algorithm) {
    Hash hash(algorithm);
    // One call per block keeps each within the DWORD CNG takes.
    for (size_t offset = 0; offset < bytes.size(); offset += kDigestBlockSize) {
        const size_t count = std::min(kDigestBlockSize, bytes.size() - offset);
        hash.Add(reinterpret_cast<const BYTE*>(bytes.data() + offset), static_cast<DWORD>(count));
    }
    return hash.Finish();
}

}  // namespace kelvane
