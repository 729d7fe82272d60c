// The socket layer against slow and greedy clients, on real sockets: a client that trickles
// its header (slowloris) holds a place only until the header's deadline, one address cannot
// take the places of the others, and a header past the limit is refused.
#include <poll.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio.hpp>

#include "HttpServer.h"

namespace VK::Ladder {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class ConnectionLimits : public ::testing::Test {
protected:
    void SetUp() override {
        SServerLimits limits;
        limits.maxConnections = 8;
        limits.maxConnectionsPerAddress = 3;
        limits.maxHeaderBytes = 1024;
        limits.headerSeconds = 2;
        server = std::make_unique<CHttpServer>(
            "127.0.0.1", 0,
            [](const SRequest&) {
                SResponse ok;
                ok.body = "{}";
                return ok;
            },
            [](const std::string&, const std::string&) { return size_t{1024}; }, limits);
        server->Start(2);
    }

    // A connection from `from` (any address of the loopback network).
    tcp::socket Connect(const std::string& from = "127.0.0.1") {
        tcp::socket socket(io);
        socket.open(tcp::v4());
        socket.bind({asio::ip::make_address(from), 0});
        socket.connect({asio::ip::make_address("127.0.0.1"), server->Port()});
        return socket;
    }

    // What the server sent until it closed, or until `seconds` passed ("" then, or so far).
    static std::string ReadUntilClosed(tcp::socket& socket, int seconds, bool* closed = nullptr) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd wait{socket.native_handle(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            boost::system::error_code ec;
            const size_t n = socket.read_some(asio::buffer(buffer), ec);
            if (ec) {
                if (closed) *closed = true;
                return got;
            }
            got.append(buffer, n);
        }
        if (closed) *closed = false;
        return got;
    }

    static std::string Get(tcp::socket& socket) {
        asio::write(socket, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")));
        return ReadUntilClosed(socket, 30);
    }

    asio::io_context io;
    std::unique_ptr<CHttpServer> server;
};

TEST_F(ConnectionLimits, SlowClientsOfOneAddressNeitherHoldTheServerNorOutliveTheHeaderDeadline) {
    // Three slow clients take their address's places, sending a byte of a header now and then.
    std::vector<tcp::socket> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(Connect());
        asio::write(slow.back(), asio::buffer(std::string("GET / HTTP/1.1\r\nX-Slow: ")));
    }
    // Connections are accepted in the order they came: the fourth finds the places taken.
    bool closed = false;
    tcp::socket fourth = Connect();
    EXPECT_EQ(ReadUntilClosed(fourth, 10, &closed), "");
    EXPECT_TRUE(closed) << "a fourth connection of the address is closed at once";

    tcp::socket other = Connect("127.0.0.2");
    EXPECT_NE(Get(other).find("HTTP/1.1 200"), std::string::npos) << "another address is served meanwhile";

    // Trickling does not extend the deadline: each slow one is closed, without an answer.
    for (tcp::socket& socket : slow) {
        boost::system::error_code ignored;
        asio::write(socket, asio::buffer(std::string("a")), ignored);
        EXPECT_EQ(ReadUntilClosed(socket, 20, &closed), "");
        EXPECT_TRUE(closed);
    }
    tcp::socket again = Connect();
    EXPECT_NE(Get(again).find("HTTP/1.1 200"), std::string::npos) << "their places are free again";
}

// A server that ends while clients hold connections half-way through a header closes them
// and ends cleanly (the sessions outlive the server's own bookkeeping by a moment).
TEST_F(ConnectionLimits, EndsCleanlyWithConnectionsOpen) {
    std::vector<tcp::socket> slow;
    for (const char* from : {"127.0.0.1", "127.0.0.1", "127.0.0.3"}) {
        slow.push_back(Connect(from));
        asio::write(slow.back(), asio::buffer(std::string("GET / HTTP/1.1\r\nX-Slow: ")));
    }
    tcp::socket other = Connect("127.0.0.2");
    ASSERT_NE(Get(other).find("HTTP/1.1 200"), std::string::npos);  // the others are accepted by now
    server.reset();
    for (tcp::socket& socket : slow) {
        bool closed = false;
        EXPECT_EQ(ReadUntilClosed(socket, 10, &closed), "");
        EXPECT_TRUE(closed);
    }
}

TEST_F(ConnectionLimits, RefusesAHeaderOrBodyPastItsLimit) {
    struct SCase {
        const char* what;
        std::string request;
        const char* status;
    };
    const std::vector<SCase> cases = {
        {"a long header", "GET / HTTP/1.1\r\nX-Big: " + std::string(4096, 'a') + "\r\n\r\n", "HTTP/1.1 431"},
        {"a declared body past the limit", "POST / HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", "HTTP/1.1 413"},
        {"a chunked body past the limit",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n" + std::string(4096, 'b') + "\r\n0\r\n\r\n",
         "HTTP/1.1 413"},
    };
    for (const SCase& c : cases) {
        tcp::socket socket = Connect();
        boost::system::error_code ignored;
        asio::write(socket, asio::buffer(c.request), ignored);
        EXPECT_EQ(ReadUntilClosed(socket, 20).substr(0, 12), c.status) << c.what;
    }
}

}  // namespace
}  // namespace VK::Ladder
