/*
 * Loads the COM library and joins a single-threaded apartment through its CoInitializeEx, found by
 * name. When the join succeeded, the destructor calls CoUninitialize before it unloads the
 * library.
 */
#include "updater/com_apartment.h"

#include <objbase.h>

#include "updater/system_libraries.h"

namespace kelvane {
namespace {

constexpr wchar_t kComLibrary[] = L"ole32.dll";

template <class Function>
Function* ComFunction(HMODULE com, const char* name) {
    // A library that failed to load yields no function, so nothing is called.
    const FARPROC address = com ? ::GetProcAddress(com, name) : nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
}

}  // namespace

ComApartment::ComApartment() noexcept {
    try {
        com_ = LoadSystemLibrary(kComLibrary);
    } catch (...) {
        // The constructor is noexcept: a failed load leaves com_ null and joined_ false.
        return;
    }
    const auto initialize = ComFunction<decltype(::CoInitializeEx)>(com_, "CoInitializeEx");
    // S_FALSE (already joined) counts too: each successful call needs its CoUninitialize.
    joined_ = initialize && SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

ComApartment::~ComApartment() {
    if (joined_) {
        if (const auto uninitialize = ComFunction<decltype(::CoUninitialize)>(com_, "CoUninitialize")) uninitialize();
    }
    if (com_) ::FreeLibrary(com_);
}

}  // namespace kelvane
