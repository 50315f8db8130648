// The handles of the system's cryptography (CNG), owned as every other handle is.
#pragma once

#include <windows.h>
#include <bcrypt.h>

#include "common/unique_handle.h"

namespace kelvane {
namespace detail {

inline void CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm) noexcept { ::BCryptCloseAlgorithmProvider(algorithm, 0); }
inline void DestroyHash(BCRYPT_HASH_HANDLE hash) noexcept { ::BCryptDestroyHash(hash); }
inline void DestroyKey(BCRYPT_KEY_HANDLE key) noexcept { ::BCryptDestroyKey(key); }

}  // namespace detail

using UniqueAlgorithm = UniqueHandle<NullHandleTraits<BCRYPT_ALG_HANDLE, &detail::CloseAlgorithm>>;
using UniqueHash = UniqueHandle<NullHandleTraits<BCRYPT_HASH_HANDLE, &detail::DestroyHash>>;
using UniqueKey = UniqueHandle<NullHandleTraits<BCRYPT_KEY_HANDLE, &detail::DestroyKey>>;

}  // namespace kelvane
