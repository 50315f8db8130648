#include "plugin/settings/password_protection.h"

#include <windows.h>
#include <wincrypt.h>

#include <optional>

#include "common/base64.h"
#include "common/errors.h"
#include "common/latin1.h"
#include "common/unique_handle.h"

namespace kelvane {
namespace {

DATA_BLOB BlobOf(std::string& bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
}

// Takes ownership of the LocalAlloc'd output of a protection call, wiping it before release
// because it may hold the plain password.
std::string TakeBlob(DATA_BLOB blob) {
    const UniqueLocalMemory owner(blob.pbData);
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    ::SecureZeroMemory(blob.pbData, blob.cbData);
    return bytes;
}

std::optional<std::string> Unprotect(std::string protectedBytes) {
    DATA_BLOB in = BlobOf(protectedBytes);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return std::nullopt;
    return TakeBlob(out);
}

std::string Protect(std::string plain) {
    DATA_BLOB in = BlobOf(plain);
    DATA_BLOB out{};
    const BOOL protectedOk = ::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    ::SecureZeroMemory(plain.data(), plain.size());
    if (!protectedOk) throw DisplayableError(L"パスワードを暗号化できません");
    return TakeBlob(out);
}

// Every protected value starts with its version and the protection's identity: taken from a value
// this system protects now, since systems write different identities there.
bool CarriesProtectionHeader(std::string_view bytes) {
    constexpr size_t kHeaderBytes = 20;
    static const std::string header = [] {
        try {
            return Protect("x").substr(0, kHeaderBytes);
        } catch (const DisplayableError&) {
            return std::string();
        }
    }();
    return !header.empty() && bytes.starts_with(header);
}

}  // namespace

std::wstring ProtectPassword(std::wstring_view password) {
    if (password.empty()) return {};
    return WidenLatin1(EncodeBase64(Protect(NarrowLatin1(password))));
}

StoredPassword UnprotectPassword(std::wstring_view stored) {
    std::string decoded = DecodeBase64(NarrowLatin1(stored));
    if (decoded.empty()) return {};
    if (auto plain = Unprotect(decoded)) return {WidenLatin1(*plain)};
    if (CarriesProtectionHeader(decoded)) return {L"", true};
    return {WidenLatin1(decoded)};
}

}  // namespace kelvane
