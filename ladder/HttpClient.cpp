/*
 * A blocking HTTP/1.1 client over Boost.Beast that keeps one connection to a single server open
 * between requests. SImpl owns the io_context and an optional stream, and an empty stream means
 * there is no connection. Once connects when needed, sends and reads one exchange under a
 * deadline, and drops the stream on any failure or when the server will not keep it alive. Request
 * builds the message and sends it once more when a reused connection failed without an answer.
 */
#include "HttpClient.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace VK::Ladder {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string SHttpAnswer::Header(const std::string& lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return value;
    return "";
}

bool ParseServerUrl(const std::string& url, std::string& host, std::string& port) {
    const std::string scheme = "http://";
    if (!url.starts_with(scheme)) return false;
    std::string rest = url.substr(scheme.size());
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    const size_t colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.find('/') != std::string::npos || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return true;
}

struct CHttpClient::SImpl {
    std::string host, port;
    int timeoutSeconds;
    asio::io_context io;
    std::optional<beast::tcp_stream> stream;

    bool Connect(std::string& error) {
        beast::error_code ec;
        tcp::resolver resolver(io);
        // Resolution runs for every new connection, not once per client.
        const auto endpoints = resolver.resolve(host, port, ec);
        if (ec) return error = "cannot resolve " + host + ": " + ec.message(), false;
        stream.emplace(io);
        stream->expires_after(std::chrono::seconds(timeoutSeconds));
        stream->connect(endpoints, ec);
        if (ec) {
            stream.reset();
            return error = "cannot connect to " + host + ":" + port + ": " + ec.message(), false;
        }
        return true;
    }

    SHttpAnswer Once(const http::request<http::string_body>& request) {
        SHttpAnswer answer;
        if (!stream && !Connect(answer.error)) return answer;
        beast::error_code ec;
        stream->expires_after(std::chrono::seconds(timeoutSeconds));
        http::write(*stream, request, ec);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // Bodies up to 2^31 bytes are accepted, above the parser's default limit.
        parser.body_limit(size_t{1} << 31);
        if (!ec) http::read(*stream, buffer, parser, ec);
        // After a failed write the read is skipped. Either failure leaves status untouched, and
        // Request treats a status of 0 as no answer.
        if (ec) {
            stream.reset();
            answer.error = "no answer from " + host + ":" + port + ": " + ec.message();
            return answer;
        }
        auto response = parser.release();
        answer.status = static_cast<int>(response.result_int());
        for (const auto& field : response) {
            std::string name(field.name_string());
            // Names are lowercased so Header can compare them exactly.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            answer.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        answer.body = std::move(response.body());
        if (!response.keep_alive()) stream.reset();
        return answer;
    }
};

CHttpClient::CHttpClient(std::string host, std::string port, int timeoutSeconds) : impl(std::make_unique<SImpl>()) {
    impl->host = std::move(host);
    impl->port = std::move(port);
    impl->timeoutSeconds = timeoutSeconds;
}

CHttpClient::~CHttpClient() = default;

SHttpAnswer CHttpClient::Request(const std::string& method, const std::string& target, const std::string& body,
                                 const std::vector<std::pair<std::string, std::string>>& headers) {
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, impl->host + ":" + impl->port);
    request.set(http::field::user_agent, "varnok-ladder");
    for (const auto& [name, value] : headers) request.set(name, value);
    request.body() = body;
    request.keep_alive(true);
    // prepare_payload sets Content-Length from the body.
    request.prepare_payload();
    // A kept-alive connection the server has closed meanwhile fails at once: once more on a
    // fresh one. Only requests that are safe to repeat, or that never reached the server.
    const bool reused = impl->stream.has_value();
    SHttpAnswer answer = impl->Once(request);
    if (answer.status == 0 && reused) answer = impl->Once(request);
    return answer;
}

}  // namespace VK::Ladder
