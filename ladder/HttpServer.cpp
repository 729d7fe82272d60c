/*
 * Serves HTTP/1.1 over Asio: the acceptor hands each connection to its own strand, and a shared
 * CSession takes it through a read-header, read-body, handle, write loop. The session checks the
 * body limit once the header is in. The loop repeats on keep-alive and closes on error, refusal or
 * close. Each session holds references into SImpl: the handler, the body-limit function, the
 * limits and the connection count. CConnectionCount is the one piece shared across threads, so it
 * has its own mutex. A session gives its place back from its destructor, after the last async
 * handler holding it has run.
 */
#include "HttpServer.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace VK::Ladder {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Open connections in all and by client address: a place is taken when a connection is
// accepted and given back when its session ends.
class CConnectionCount {
public:
    explicit CConnectionCount(const SServerLimits& limits) : limits(limits) {}

    // Refused when either cap is reached, e.g. with maxConnectionsPerAddress 256 the 257th
    // connection from one address fails even if the total has room; operator[] creates an entry,
    // so a refused first connection erases it again to keep the map down to addresses with open
    // connections.
    bool Take(const asio::ip::address& address) {
        std::lock_guard hold(lock);
        size_t& mine = byAddress[address];
        if (total >= limits.maxConnections || mine >= limits.maxConnectionsPerAddress) {
            if (mine == 0) byAddress.erase(address);
            return false;
        }
        ++mine;
        ++total;
        return true;
    }
    // Called once per successful Take, from CSession's destructor, so the counts cannot go below
    // zero.
    void Give(const asio::ip::address& address) {
        std::lock_guard hold(lock);
        --total;
        if (--byAddress[address] == 0) byAddress.erase(address);
    }

private:
    const SServerLimits& limits;
    std::mutex lock;
    size_t total = 0;
    std::map<asio::ip::address, size_t> byAddress;
};

class CSession : public std::enable_shared_from_this<CSession> {
public:
    CSession(tcp::socket socket, const asio::ip::address& address, const FHandler& handler,
             const FBodyLimit& bodyLimit, const SServerLimits& limits, CConnectionCount& open)
        : stream(std::move(socket)),
          address(address),
          handler(handler),
          bodyLimit(bodyLimit),
          limits(limits),
          open(open) {}
    ~CSession() { open.Give(address); }

    void Start() { ReadHeader(); }

private:
    // A fresh parser for each request on a keep-alive connection; the header deadline also covers
    // the idle time before the next request starts.
    void ReadHeader() {
        parser.emplace();
        parser->header_limit(static_cast<uint32_t>(limits.maxHeaderBytes));
        // The route's own limit is set once the header is in; Beast would check a declared
        // length against this one while the header is read.
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream.expires_after(std::chrono::seconds(limits.headerSeconds));
        http::async_read_header(stream, buffer, *parser,
                                beast::bind_front_handler(&CSession::OnHeader, shared_from_this()));
    }

    // The body limit comes from the method and raw target, e.g. a declared Content-Length of 10 MB
    // against a 1 MB limit is refused with 413 before any body byte is read; chunked bodies are
    // caught later by the parser's body_limit.
    void OnHeader(beast::error_code ec, size_t) {
        if (ec == http::error::header_limit) return Refuse(431, "the request's header is too large");
        if (ec) return Close();
        const auto& header = parser->get();
        const std::string method(header.method_string()), target(header.target());
        const size_t limit = bodyLimit(method, target);
        if (header.has_content_length() && parser->content_length() && *parser->content_length() > limit)
            return Refuse(413, "the request's body is larger than " + std::to_string(limit) + " bytes");
        parser->body_limit(limit);
        stream.expires_after(std::chrono::seconds(limits.bodySeconds));
        http::async_read(stream, buffer, *parser, beast::bind_front_handler(&CSession::OnBody, shared_from_this()));
    }

    // Splits the target at its first '?', so "/a?b?c" gives path "/a" and query "b?c"; header
    // names are lower-cased so the handler can match them exactly.
    void OnBody(beast::error_code ec, size_t) {
        if (ec == http::error::body_limit) return Refuse(413, "the request's body is too large");
        if (ec) return Close();
        auto request = parser->release();
        SRequest plain;
        plain.method = std::string(request.method_string());
        const std::string target(request.target());
        const size_t question = target.find('?');
        plain.path = target.substr(0, question);
        if (question != std::string::npos) plain.query = target.substr(question + 1);
        for (const auto& field : request) {
            std::string name(field.name_string());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            plain.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        plain.body = std::move(request.body());
        SResponse answer;
        try {
            answer = handler(plain);
        } catch (const std::exception&) {
            answer = ErrorResponse(500, "the server failed on this request");
        }
        Send(std::move(answer), request.keep_alive(), request.version());
    }

    // Refusals always close the connection, since the rest of the request has not been read; the
    // version is HTTP/1.1.
    void Refuse(int status, const std::string& reason) { Send(ErrorResponse(status, reason), false, 11); }

    // The response is kept in a shared_ptr captured by the write handler, so it outlives the async
    // write. prepare_payload sets Content-Length from the body.
    void Send(SResponse answer, bool keepAlive, unsigned version) {
        auto response =
            std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), version);
        response->set(http::field::server, "varnok-ladder");
        response->set(http::field::content_type, answer.contentType);
        response->set(http::field::cache_control, "no-store");
        response->set("X-Content-Type-Options", "nosniff");
        for (const auto& [name, value] : answer.headers) {
            // An answer may replace the default caching (static files are kept long).
            if (beast::iequals(name, "cache-control")) response->set(http::field::cache_control, value);
            else response->insert(name, value);
        }
        response->body() = std::move(answer.body);
        response->keep_alive(keepAlive);
        response->prepare_payload();
        stream.expires_after(std::chrono::seconds(limits.bodySeconds));
        http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code ec, size_t) {
            // Keep-alive goes back to ReadHeader on the same session; otherwise, or on a write
            // error, the session closes and is freed once no handler holds it.
            if (ec || !response->keep_alive()) return self->Close();
            self->ReadHeader();
        });
    }

    // Shuts down the sending side before closing so the peer sees the end of the response; errors
    // are ignored since the session is ending either way.
    void Close() {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.close();
    }

    beast::tcp_stream stream;
    asio::ip::address address;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    const FHandler& handler;
    const FBodyLimit& bodyLimit;
    const SServerLimits& limits;
    CConnectionCount& open;
};

}  // namespace

struct CHttpServer::SImpl {
    // Sessions still open when the server ends die with the io_context and give their place
    // back to `open` then, so what they refer to is declared (and outlives) it.
    FHandler handler;
    FBodyLimit bodyLimit;
    SServerLimits limits;
    CConnectionCount open{limits};
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::vector<std::thread> threads;

    // Re-arms itself after every completion except operation_aborted, which is what stopping the
    // io_context or closing the acceptor delivers; other accept errors do not stop the loop.
    void Accept() {
        acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (!ec) {
                beast::error_code peerError;
                // A peer whose address cannot be read is closed like one over a cap, since there
                // is no address to count it under.
                const tcp::endpoint peer = socket.remote_endpoint(peerError);
                // Past a cap a connection is closed at once: no client holds more than its share.
                if (peerError || !open.Take(peer.address())) {
                    beast::error_code ignored;
                    socket.close(ignored);
                } else {
                    socket.set_option(tcp::no_delay(true), ec);
                    std::make_shared<CSession>(std::move(socket), peer.address(), handler, bodyLimit, limits, open)
                        ->Start();
                }
            }
            Accept();
        });
    }
};

// Binding happens here, not in Start, so Port() is valid at once; make_address and the acceptor
// calls throw on bad addresses or a port in use.
CHttpServer::CHttpServer(const std::string& address, uint16_t port, FHandler handler, FBodyLimit bodyLimit,
                         SServerLimits limits)
    : impl(std::make_unique<SImpl>()) {
    impl->handler = std::move(handler);
    impl->bodyLimit = std::move(bodyLimit);
    impl->limits = limits;
    const tcp::endpoint endpoint(asio::ip::make_address(address), port);
    impl->acceptor.open(endpoint.protocol());
    impl->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl->acceptor.bind(endpoint);
    impl->acceptor.listen(asio::socket_base::max_listen_connections);
}

CHttpServer::~CHttpServer() { Stop(); }

uint16_t CHttpServer::Port() const { return impl->acceptor.local_endpoint().port(); }

void CHttpServer::Start(int threads) {
    impl->Accept();
    // Accept is queued before any thread runs io, and a zero or negative count still runs one
    // thread.
    for (int i = 0; i < std::max(1, threads); ++i) impl->threads.emplace_back([this] { impl->io.run(); });
}

// Stops every thread's run loop and joins them; clearing the list makes a second call, e.g. from
// the destructor, do nothing.
void CHttpServer::Stop() {
    if (!impl) return;
    impl->io.stop();
    for (auto& thread : impl->threads)
        if (thread.joinable()) thread.join();
    impl->threads.clear();
}

}  // namespace VK::Ladder
