#include "plugin/http/proxy_answers.h"

namespace kelvane {

void ProxyAnswers::Asked(const std::wstring& proxy) { asked_.insert(proxy); }

void ProxyAnswers::Answered(const std::wstring& proxy) {
    // A proxy that asked once may send the credentials it was given along by itself afterwards.
    if (!asked_.contains(proxy)) answeredWithoutAsking_.insert(proxy);
}

bool ProxyAnswers::MayAnswerRequestFor(const std::wstring& proxy) const { return !answeredWithoutAsking_.contains(proxy); }

}  // namespace kelvane
