/*
 * Loads the cryptography, version and profiles libraries itself, from the system folder. It
 * defines the functions of theirs that the shared code calls under the system's own names and
 * signatures, each forwarding to the real export. Each wrapper binds its export once, in a
 * function-local static, on its first call: LoadSystemLibrary, then GetProcAddress, typed from the
 * header's own declaration through decltype. A failed load or lookup raises a Win32Error out of
 * that first call; the static then stays uninitialised, so the next call tries again.
 * LoadLibrariesFromSystemFolderOnly narrows the process's default search so that other loads also
 * stay in the system folder.
 */
#include "updater/system_libraries.h"

#include <bcrypt.h>
#include <userenv.h>
#include <winver.h>

#include "common/win32_error.h"

namespace kelvane {
namespace {

// Bare file names: LoadSystemLibrary either limits the search for them to the system folder or
// puts the system folder's path in front.
constexpr wchar_t kCryptography[] = L"bcrypt.dll";
constexpr wchar_t kVersionReader[] = L"version.dll";
constexpr wchar_t kProfiles[] = L"userenv.dll";

std::wstring SystemFolderPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    // Zero is a failure. A result of MAX_PATH or more means the buffer was too small and nothing
    // was written, so both cases raise.
    if (length == 0 || length >= MAX_PATH) throw Win32Error(L"GetSystemDirectoryW");
    // For example, C:\Windows\System32 and bcrypt.dll give C:\Windows\System32\bcrypt.dll.
    return std::wstring(folder) + L"\\" + name;
}

// The library's function, typed as the system's header declares it.
template <class Function>
Function* SystemFunction(const wchar_t* library, const char* name) {
    // Every binding loads its library again. The loader counts the references, and no handle is
    // freed here, so each library stays mapped for the life of the process.
    const FARPROC address = ::GetProcAddress(LoadSystemLibrary(library), name);
    if (!address) throw Win32Error(L"GetProcAddress");
    // Passing through void* turns the untyped FARPROC into a pointer of the declared function
    // type.
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
}

}  // namespace

void LoadLibrariesFromSystemFolderOnly() noexcept {
    using SetDefaultDllDirectoriesFunction = BOOL WINAPI(DWORD);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    // kernel32 is present in every process, so a module lookup is enough. The function is looked
    // up rather than imported: where the export is missing, address is null and the search order
    // stays as it was.
    const FARPROC address = kernel ? ::GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
    if (address)
        reinterpret_cast<SetDefaultDllDirectoriesFunction*>(reinterpret_cast<void*>(address))(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    // The first try searches the system folder alone.
    if (const HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
    // Systems without the flag refuse it as an invalid parameter.
    if (::GetLastError() != ERROR_INVALID_PARAMETER) throw Win32Error(L"LoadLibraryExW");
    // The fallback uses the full path; LOAD_WITH_ALTERED_SEARCH_PATH makes the library's own
    // dependencies resolve from its folder, the system folder, first.
    if (const HMODULE module = ::LoadLibraryExW(SystemFolderPath(name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
        return module;
    // Any other error of the first try, or a failure of the second, raises.
    throw Win32Error(L"LoadLibraryExW");
}

}  // namespace kelvane

// The functions of the three libraries that the shared code calls, each bound on its first call.
extern "C" {

NTSTATUS WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR id, LPCWSTR implementation, ULONG flags) {
    // Function-local statics are initialised once, even when the first calls come from several
    // threads at the same time.
    static const auto bound =
        kelvane::SystemFunction<decltype(::BCryptOpenAlgorithmProvider)>(kelvane::kCryptography, "BCryptOpenAlgorithmProvider");
    return bound(algorithm, id, implementation, flags);
}

NTSTATUS WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags) {
    static const auto bound =
        kelvane::SystemFunction<decltype(::BCryptCloseAlgorithmProvider)>(kelvane::kCryptography, "BCryptCloseAlgorithmProvider");
    return bound(algorithm, flags);
}

NTSTATUS WINAPI BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject, ULONG hashObjectSize,
                                 PUCHAR secret, ULONG secretSize, ULONG flags) {
    static const auto bound = kelvane::SystemFunction<decltype(::BCryptCreateHash)>(kelvane::kCryptography, "BCryptCreateHash");
    return bound(algorithm, hash, hashObject, hashObjectSize, secret, secretSize, flags);
}

NTSTATUS WINAPI BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG flags) {
    static const auto bound = kelvane::SystemFunction<decltype(::BCryptHashData)>(kelvane::kCryptography, "BCryptHashData");
    return bound(hash, input, inputSize, flags);
}

NTSTATUS WINAPI BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG flags) {
    static const auto bound = kelvane::SystemFunction<decltype(::BCryptFinishHash)>(kelvane::kCryptography, "BCryptFinishHash");
    return bound(hash, output, outputSize, flags);
}

NTSTATUS WINAPI BCryptDestroyHash(BCRYPT_HASH_HANDLE hash) {
    static const auto bound = kelvane::SystemFunction<decltype(::BCryptDestroyHash)>(kelvane::kCryptography, "BCryptDestroyHash");
    return bound(hash);
}

NTSTATUS WINAPI BCryptImportKeyPair(BCRYPT_ALG_HANDLE algorithm, BCRYPT_KEY_HANDLE importKey, LPCWSTR blobType,
                                    BCRYPT_KEY_HANDLE* key, PUCHAR input, ULONG inputSize, ULONG flags) {
    static const auto bound =
        kelvane::SystemFunction<decltype(::BCryptImportKeyPair)>(kelvane::kCryptography, "BCryptImportKeyPair");
    return bound(algorithm, importKey, blobType, key, input, inputSize, flags);
}

NTSTATUS WINAPI BCryptVerifySignature(BCRYPT_KEY_HANDLE key, VOID* paddingInfo, PUCHAR hash, ULONG hashSize, PUCHAR signature,
                                      ULONG signatureSize, ULONG flags) {
    static const auto bound =
        kelvane::SystemFunction<decltype(::BCryptVerifySignature)>(kelvane::kCryptography, "BCryptVerifySignature");
    return bound(key, paddingInfo, hash, hashSize, signature, signatureSize, flags);
}

NTSTATUS WINAPI BCryptDestroyKey(BCRYPT_KEY_HANDLE key) {
    static const auto bound = kelvane::SystemFunction<decltype(::BCryptDestroyKey)>(kelvane::kCryptography, "BCryptDestroyKey");
    return bound(key);
}

// The random folder names of the protected copy come through this binding, so they depend on
// bcrypt.dll loading from the system folder.
NTSTATUS WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG bufferSize, ULONG flags) {
    static const auto bound = kelvane::SystemFunction<decltype(::BCryptGenRandom)>(kelvane::kCryptography, "BCryptGenRandom");
    return bound(algorithm, buffer, bufferSize, flags);
}

DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
    // The three functions of the version reader each bind to version.dll independently, on their
    // own first call.
    static const auto bound =
        kelvane::SystemFunction<decltype(::GetFileVersionInfoSizeW)>(kelvane::kVersionReader, "GetFileVersionInfoSizeW");
    return bound(fileName, handle);
}

BOOL WINAPI GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data) {
    static const auto bound =
        kelvane::SystemFunction<decltype(::GetFileVersionInfoW)>(kelvane::kVersionReader, "GetFileVersionInfoW");
    return bound(fileName, handle, size, data);
}

BOOL WINAPI VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT size) {
    static const auto bound = kelvane::SystemFunction<decltype(::VerQueryValueW)>(kelvane::kVersionReader, "VerQueryValueW");
    return bound(block, subBlock, buffer, size);
}

BOOL WINAPI CreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit) {
    // CreateEnvironmentBlock and DestroyEnvironmentBlock each bind separately, so a failure to
    // bind one leaves the other unaffected.
    static const auto bound =
        kelvane::SystemFunction<decltype(::CreateEnvironmentBlock)>(kelvane::kProfiles, "CreateEnvironmentBlock");
    return bound(environment, token, inherit);
}

BOOL WINAPI DestroyEnvironmentBlock(LPVOID environment) {
    static const auto bound =
        kelvane::SystemFunction<decltype(::DestroyEnvironmentBlock)>(kelvane::kProfiles, "DestroyEnvironmentBlock");
    return bound(environment);
}

}  // extern "C"
