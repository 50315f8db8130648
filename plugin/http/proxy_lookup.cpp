#include "plugin/http/proxy_lookup.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <utility>

#include "common/cancellation.h"
#include "common/message_pump.h"
#include "common/module_paths.h"
#include "common/winhttp_handles.h"
#include "plugin/http/winhttp_request.h"

namespace kelvane {
namespace {

// How long each step of a script's fetch may take, where WinHTTP honours it (Wine's does not: the
// caller's own time-out is what counts).
constexpr int kScriptStepTimeoutMs = 5000;

// Everything one lookup writes. Shared by the thread that waits and whoever completes the lookup
// (a pool worker, or WinHTTP's callback), so that a lookup abandoned at the time-out writes into
// memory that is still its own when it ends, however late.
struct Lookup {
    Lookup(std::wstring target, std::wstring scriptUrl) : target(std::move(target)), scriptUrl(std::move(scriptUrl)) {}

    const std::wstring target, scriptUrl;
    const UniqueHandleObject done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Written by the completing side before it sets done; read by the waiting thread only after.
    bool answered = false;
    std::wstring foundScript, proxies, bypass;
    // The asynchronous resolver's, closed with the lookup.
    UniqueInternet session, resolver;
};

using SharedLookup = std::shared_ptr<Lookup>;

WINHTTP_AUTOPROXY_OPTIONS OptionsFor(const std::wstring& scriptUrl) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (scriptUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl.c_str();
    }
    return options;
}

// The synchronous calls, on a worker of the system's pool: detection first when no script is named.
void AskSynchronously(Lookup& lookup) {
    std::wstring script = lookup.scriptUrl;
    if (script.empty()) {
        LPWSTR found = nullptr;
        if (!::WinHttpDetectAutoProxyConfigUrl(WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A, &found)) return;
        script = TextOf(UniqueGlobalText(found));
        if (script.empty()) return;
    }
    const UniqueInternet session(
        ::WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return;
    ::WinHttpSetTimeouts(session.get(), kScriptStepTimeoutMs, kScriptStepTimeoutMs, kScriptStepTimeoutMs, kScriptStepTimeoutMs);
    WINHTTP_AUTOPROXY_OPTIONS options = OptionsFor(script);
    WINHTTP_PROXY_INFO answer{};
    if (!::WinHttpGetProxyForUrl(session.get(), lookup.target.c_str(), &options, &answer)) return;
    const UniqueGlobalText proxies(answer.lpszProxy), bypass(answer.lpszProxyBypass);
    lookup.foundScript = script;
    if (answer.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        lookup.proxies = TextOf(proxies);
        lookup.bypass = TextOf(bypass);
    }
    lookup.answered = true;
}

void CALLBACK RunOnWorker(PTP_CALLBACK_INSTANCE, void* context) noexcept {
    const std::unique_ptr<SharedLookup> owner(static_cast<SharedLookup*>(context));
    Lookup& lookup = **owner;
    try {
        AskSynchronously(lookup);
    } catch (...) {
        lookup.answered = false;  // out of memory: no answer, the next setting takes over
    }
    ::SetEvent(lookup.done.get());
}

bool StartOnWorker(const SharedLookup& lookup) {
    auto* context = new SharedLookup(lookup);
    if (::TrySubmitThreadpoolCallback(&RunOnWorker, context, nullptr)) return true;
    delete context;
    return false;
}

// The asynchronous resolver of Windows 8 and later, looked up at run time: Windows 7 has none.
struct Resolver {
    decltype(&::WinHttpCreateProxyResolver) create = nullptr;
    decltype(&::WinHttpGetProxyForUrlEx) ask = nullptr;
    decltype(&::WinHttpGetProxyResult) result = nullptr;
    decltype(&::WinHttpFreeProxyResult) free = nullptr;

    static const Resolver& OfThisSystem() {
        static const Resolver resolver = [] {
            Resolver r;
            if (const HMODULE winhttp = ::GetModuleHandleW(L"winhttp.dll")) {
                r.create = reinterpret_cast<decltype(create)>(::GetProcAddress(winhttp, "WinHttpCreateProxyResolver"));
                r.ask = reinterpret_cast<decltype(ask)>(::GetProcAddress(winhttp, "WinHttpGetProxyForUrlEx"));
                r.result = reinterpret_cast<decltype(result)>(::GetProcAddress(winhttp, "WinHttpGetProxyResult"));
                r.free = reinterpret_cast<decltype(free)>(::GetProcAddress(winhttp, "WinHttpFreeProxyResult"));
            }
            return r;
        }();
        return resolver;
    }
    bool Present() const noexcept { return create && ask && result && free; }
};

// The resolver's entries in the form a script writes them, so that both ways are read alike.
std::wstring ListOf(const WINHTTP_PROXY_RESULT& result) {
    std::wstring list;
    for (DWORD i = 0; i < result.cEntries; ++i) {
        const WINHTTP_PROXY_RESULT_ENTRY& entry = result.pEntries[i];
        if (!list.empty()) list += L"; ";
        if (entry.fProxy && !entry.fBypass && entry.pwszProxy)
            list += L"PROXY " + std::wstring(entry.pwszProxy) + L":" + std::to_wstring(entry.ProxyPort);
        else
            list += L"DIRECT";
    }
    return list;
}

void CALLBACK OnResolverStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID, DWORD) noexcept {
    if (!context ||
        (status != WINHTTP_CALLBACK_STATUS_GETPROXYFORURL_COMPLETE && status != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR))
        return;
    const std::unique_ptr<SharedLookup> owner(reinterpret_cast<SharedLookup*>(context));
    Lookup& lookup = **owner;
    const Resolver& resolver = Resolver::OfThisSystem();
    WINHTTP_PROXY_RESULT result{};
    if (status == WINHTTP_CALLBACK_STATUS_GETPROXYFORURL_COMPLETE && resolver.result(handle, &result) == ERROR_SUCCESS) {
        try {
            lookup.proxies = ListOf(result);
            lookup.answered = true;
        } catch (...) {
            lookup.answered = false;
        }
        resolver.free(&result);
    }
    ::SetEvent(lookup.done.get());
}

enum class Start { Started, Failed, NoResolver };

Start StartOnResolver(const SharedLookup& lookup) {
    const Resolver& resolver = Resolver::OfThisSystem();
    if (!resolver.Present()) return Start::NoResolver;
    lookup->session.reset(::WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                        WINHTTP_FLAG_ASYNC));
    if (!lookup->session ||
        ::WinHttpSetStatusCallback(lookup->session.get(), &OnResolverStatus,
                                   WINHTTP_CALLBACK_FLAG_GETPROXYFORURL_COMPLETE | WINHTTP_CALLBACK_FLAG_REQUEST_ERROR,
                                   0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return Start::NoResolver;
    HINTERNET created = nullptr;
    // Wine (8.0) has the function but refuses to make one.
    if (resolver.create(lookup->session.get(), &created) != ERROR_SUCCESS) return Start::NoResolver;
    lookup->resolver.reset(created);
    WINHTTP_AUTOPROXY_OPTIONS options = OptionsFor(lookup->scriptUrl);
    auto* context = new SharedLookup(lookup);
    if (resolver.ask(created, lookup->target.c_str(), &options, reinterpret_cast<DWORD_PTR>(context)) == ERROR_IO_PENDING)
        return Start::Started;
    delete context;
    return Start::Failed;
}

bool Begin(const SharedLookup& lookup) {
    // Whichever completes the lookup runs our code, maybe after the host has freed the library.
    PinThisModule();
    switch (StartOnResolver(lookup)) {
    case Start::Started: return true;
    case Start::Failed: return false;
    case Start::NoResolver: break;
    }
    lookup->resolver.reset();
    lookup->session.reset();
    return StartOnWorker(lookup);
}

}  // namespace

ProxyLookup LookUpProxy(const std::wstring& target, const std::wstring& scriptUrl, int64_t timeoutMs,
                        const std::function<bool()>& stopped) {
    ProxyLookup outcome;
    const auto lookup = std::make_shared<Lookup>(target, scriptUrl);
    if (!lookup->done || timeoutMs <= 0 || !Begin(lookup)) return outcome;
    switch (WaitHandlingMessages(lookup->done.get(), static_cast<DWORD>(timeoutMs), stopped)) {
    case EventWait::Stopped: throw OperationCancelled();
    case EventWait::TimedOut: outcome.outcome = ProxyLookup::Outcome::TimedOut; return outcome;
    case EventWait::Set: break;
    }
    if (!lookup->answered) return outcome;
    outcome.outcome = ProxyLookup::Outcome::Answered;
    outcome.foundScript = lookup->foundScript;
    outcome.proxies = lookup->proxies;
    outcome.bypass = lookup->bypass;
    return outcome;
}

}  // namespace kelvane
