// The socket layer: an HTTP/1.1 server on Boost.Beast and Asio, several threads on one
// io_context, keep-alive connections. Every request goes to one handler function as an
// SRequest. Guards against slow or greedy clients: a cap on open connections, and on those
// of one client address (so that one client cannot take every place), a deadline
// for a request's header and another for its body, a header size limit, and a body limit
// chosen per request from its method and target before the body is read. Is not: routing,
// authentication or anything the ladder knows (Api.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Http.h"

namespace VK::Ladder {

struct SServerLimits {
    size_t maxConnections = 1024;
    size_t maxConnectionsPerAddress = 256;
    size_t maxHeaderBytes = 16 << 10;
    int headerSeconds = 10;  // for the request line and headers, also between keep-alive requests
    int bodySeconds = 120;   // for the body once the header is in
};

using FHandler = std::function<SResponse(const SRequest&)>;
// The largest body allowed for a method and target (path and query, raw).
using FBodyLimit = std::function<size_t(const std::string& method, const std::string& target)>;

class CHttpServer {
public:
    // Binds at once (port 0: one the system chooses); throws when it cannot.
    CHttpServer(const std::string& address, uint16_t port, FHandler handler, FBodyLimit bodyLimit,
                SServerLimits limits = {});
    ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    uint16_t Port() const;
    // Serves on `threads` threads until Stop(); returns at once.
    void Start(int threads);
    void Stop();

private:
    struct SImpl;
    std::unique_ptr<SImpl> impl;
};

}  // namespace VK::Ladder
