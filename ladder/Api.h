// The JSON API: routes, authentication (a bearer token, or the pages' session cookie with
// its CSRF token on every change) and the refusals, as a plain function from SRequest to
// SResponse over CLadder. Paths outside /api/ go to the page handler (the web pages), which
// answers 404 until there is one. docs/ladder.md lists every route.
#pragma once

#include <functional>
#include <optional>

#include "Http.h"
#include "Ladder.h"

namespace VK::Ladder {

// Who a request comes from: none for an anonymous one; `refusal` set when it carried
// credentials that do not hold (a wrong token: 401) or a change without its CSRF token (403).
struct SCaller {
    std::optional<SPrincipal> principal;
    std::optional<SStatus> refusal;
    bool bySession = false;
    // The session's user and CSRF token, also for a change refused for the want of the
    // token's header: the pages check the token of their forms themselves.
    std::optional<SPrincipal> sessionUser;
    std::string csrf;
};

class CApi {
public:
    using FPages = std::function<std::optional<SResponse>(const SRequest&, const SCaller&)>;

    explicit CApi(CLadder& ladder, FPages pages = {}) : ladder(ladder), pages(std::move(pages)) {}

    SResponse Handle(const SRequest& request);
    SCaller Identify(const SRequest& request);
    // The body limit of a request, before its body is read.
    size_t BodyLimit(const std::string& method, const std::string& target) const;

    static constexpr const char* sessionCookie = "varnok_session";
    static constexpr size_t smallBody = 64 << 10;
    static constexpr size_t outcomeBody = size_t{768} << 20;

private:
    SResponse Route(const SRequest& request, const SCaller& caller);
    SResponse Worker(const SRequest& request, const SCaller& caller, const std::vector<std::string>& parts);
    SResponse Admin(const SRequest& request, const SCaller& caller, const std::vector<std::string>& parts);
    SResponse Session(const SRequest& request, const SCaller& caller);

    CLadder& ladder;
    FPages pages;
};

}  // namespace VK::Ladder
