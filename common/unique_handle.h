// One move-only owner for every kind of Win32 handle: it closes in its destructor, so a handle
// is released on every way out, and cannot be copied, so no two owners close one handle.
#pragma once

#include <windows.h>

namespace kelvane {

template <class Traits>
class UniqueHandle {
public:
    using pointer = typename Traits::pointer;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(pointer handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    pointer get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::invalid(); }

    pointer release() noexcept {
        const pointer handle = handle_;
        handle_ = Traits::invalid();
        return handle;
    }

    void reset(pointer handle = Traits::invalid()) noexcept {
        if (handle_ != Traits::invalid()) Traits::close(handle_);
        handle_ = handle;
    }

    // For functions that hand a new handle back through an out-parameter.
    pointer* put() noexcept {
        reset();
        return &handle_;
    }

private:
    pointer handle_ = Traits::invalid();
};

// Traits for handles whose empty value is null and that one function closes.
template <class Pointer, auto Close>
struct NullHandleTraits {
    using pointer = Pointer;
    static constexpr pointer invalid() noexcept { return nullptr; }
    static void close(pointer handle) noexcept { Close(handle); }
};

struct FileHandleTraits {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(pointer handle) noexcept { ::CloseHandle(handle); }
};

struct ActivationContextTraits {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(pointer handle) noexcept { ::ReleaseActCtx(handle); }
};

namespace detail {
inline void DeleteGdiObject(HGDIOBJ object) noexcept { ::DeleteObject(object); }
inline void ReleaseScreenDc(HDC dc) noexcept { ::ReleaseDC(nullptr, dc); }
}  // namespace detail

using UniqueHandleObject = UniqueHandle<NullHandleTraits<HANDLE, &::CloseHandle>>;  // processes, events
using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueFind = UniqueHandle<NullHandleTraits<HANDLE, &::FindClose>>;  // null stands for "none" too
using UniqueRegKey = UniqueHandle<NullHandleTraits<HKEY, &::RegCloseKey>>;
using UniqueModule = UniqueHandle<NullHandleTraits<HMODULE, &::FreeLibrary>>;
using UniqueLocalMemory = UniqueHandle<NullHandleTraits<HLOCAL, &::LocalFree>>;
using UniqueGdiObject = UniqueHandle<NullHandleTraits<HGDIOBJ, &detail::DeleteGdiObject>>;
using UniqueScreenDc = UniqueHandle<NullHandleTraits<HDC, &detail::ReleaseScreenDc>>;  // GetDC(nullptr)
using UniqueMemoryDc = UniqueHandle<NullHandleTraits<HDC, &::DeleteDC>>;               // CreateCompatibleDC
using UniqueIcon = UniqueHandle<NullHandleTraits<HICON, &::DestroyIcon>>;
using UniqueWindow = UniqueHandle<NullHandleTraits<HWND, &::DestroyWindow>>;
using UniqueActivationContext = UniqueHandle<ActivationContextTraits>;

}  // namespace kelvane
