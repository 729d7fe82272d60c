// A small blocking HTTP/1.1 client over Boost.Beast, for the remote worker, `submit` and
// the tests: one connection per client, kept alive, re-opened when the server closed it.
// Plain http:// only (behind a TLS proxy for anything beyond a trusted network).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VK::Ladder {

struct SHttpAnswer {
    int status = 0;  // 0: no answer (error says why)
    std::string body;
    std::string error;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string Header(const std::string& lowerName) const;
};

// "http://HOST:PORT[/]" into host and port; false for anything else.
bool ParseServerUrl(const std::string& url, std::string& host, std::string& port);

class CHttpClient {
public:
    CHttpClient(std::string host, std::string port, int timeoutSeconds = 60);
    ~CHttpClient();
    SHttpAnswer Request(const std::string& method, const std::string& target, const std::string& body = "",
                        const std::vector<std::pair<std::string, std::string>>& headers = {});

private:
    struct SImpl;
    std::unique_ptr<SImpl> impl;
};

}  // namespace VK::Ladder
