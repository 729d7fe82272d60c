// The API as a function: routes, who may call what, and the one-line refusals, without
// sockets.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Api.h"
#include "LadderFixture.h"
#include "Wire.h"

namespace VK::Ladder {
namespace {

using nlohmann::json;
using Testing::LadderFixture;

// Each test gets a new fixture and an API over that fixture's ladder. The strings hold the tokens
// that AddUser and AddWorker return.
struct Api : ::testing::Test {
    LadderFixture f;
    CApi api{f.Ladder()};
    std::string ada, bob, root, worker, revoked;

    // ada and bob are ordinary users, root is an admin, and w1 is a worker. The user "gone" is
    // revoked straight away, so its token must be refused. Each optional is dereferenced, so a
    // failed add stops the test.
    void SetUp() override {
        std::string error;
        ada = *f.Ladder().AddUser("ada", false, error);
        bob = *f.Ladder().AddUser("bob", false, error);
        root = *f.Ladder().AddUser("root", true, error);
        worker = *f.Ladder().AddWorker("w1", error);
        revoked = *f.Ladder().AddUser("gone", false, error);
        f.Ladder().RevokeUser("gone", error);
    }

    // Builds the request the server would parse, without a socket. The target is split at the
    // first '?' into path and query, and a token is sent as a bearer authorization header after
    // the given headers.
    SResponse Call(const std::string& method, const std::string& target, const std::string& token = "",
                   const std::string& body = "", std::vector<std::pair<std::string, std::string>> headers = {}) {
        SRequest request;
        request.method = method;
        // With no '?', find gives npos, so the path is the whole target and the query stays empty.
        const size_t question = target.find('?');
        request.path = target.substr(0, question);
        if (question != std::string::npos) request.query = target.substr(question + 1);
        if (!token.empty()) headers.emplace_back("authorization", "Bearer " + token);
        request.headers = headers;
        request.body = body;
        return api.Handle(request);
    }
};

// Every refusal is one line of JSON with a reason.
void ExpectRefusal(const SResponse& response, int code, const std::string& what) {
    EXPECT_EQ(response.status, code) << what << ": " << response.body;
    // Parsing without exceptions turns a body that is not JSON into a discarded value, which fails
    // the assertion below instead of throwing.
    const auto body = json::parse(response.body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body.contains("error")) << what << ": " << response.body;
    // The only newline must be the body's last character: the refusal is exactly one line.
    EXPECT_EQ(response.body.find('\n'), response.body.size() - 1) << what;
}

TEST_F(Api, AuthRefusals) {
    // ada's upload creates the bot korvid with a status of 202; the Claim below relies on it
    // putting a match in the queue.
    const std::string file = LadderFixture::BotFile(1);
    ASSERT_EQ(Call("POST", "/api/bots/korvid/versions", ada, file).status, 202);
    // A match with logs, for the log cases.
    const SPrincipal w = *f.Ladder().Authenticate(worker);
    const auto job = f.Ladder().Claim(w);
    ASSERT_TRUE(job);
    ASSERT_TRUE(f.Ladder().Submit(w, job->match, job->lease, LadderFixture::Outcome("blue")).Ok());
    const std::string log = "/api/matches/" + std::to_string(job->match) + "/logs/blue";
    struct SCase {
        const char* what;
        std::string method, target, token;
        int code;
    } cases[] = {
        {"no token, upload", "POST", "/api/bots/other/versions", "", 401},
        {"a wrong token", "POST", "/api/bots/other/versions", ada + "0", 401},
        {"a token that is no bearer", "GET", "/api/me", "", 401},
        {"a revoked token", "GET", "/api/ladder", revoked, 401},
        {"a user's token on a worker call", "POST", "/api/worker/claim", ada, 403},
        {"a worker's token uploading", "POST", "/api/bots/other/versions", worker, 403},
        {"a user on an admin call", "GET", "/api/admin/queue", ada, 403},
        {"a worker on an admin call", "GET", "/api/admin/users", worker, 403},
        {"another user's bot's log", "GET", log, bob, 403},
        {"a log without a token", "GET", log, "", 401},
        {"a bot file for a user", "GET", "/api/worker/files/" + f.Ladder().StarterSha(), ada, 403},
    };
    // Every case sends the body "x". Afterwards only korvid exists, so none of the refused uploads
    // created a bot.
    for (const SCase& c : cases) ExpectRefusal(Call(c.method, c.target, c.token, "x"), c.code, c.what);
    // korvid belongs to ada, so she may read its log while bob may not.
    EXPECT_EQ(Call("GET", log, ada).status, 200) << "its owner reads it";
    EXPECT_EQ(Call("GET", log, root).status, 200) << "so does an admin";
    EXPECT_EQ(Call("GET", "/api/ladder").status, 200) << "the ladder is public";
    EXPECT_EQ(f.Count("SELECT count(*) FROM bots"), 1);
}

TEST_F(Api, BadInputGetsAReasonAndChangesNothing) {
    const std::string good = LadderFixture::BotFile(1);
    struct SCase {
        const char* what;
        std::string method, target, token, body;
        int code;
    } cases[] = {
        {"a name with a slash encoded", "POST", "/api/bots/a%2Fb/versions", ada, good, 400},
        {"a name with a dot", "POST", "/api/bots/../versions", ada, good, 400},
        {"an overlong name", "GET", "/api/bots/" + std::string(40, 'x'), "", "", 400},
        {"a version that is no number", "GET", "/api/bots/korvid/versions/1x", "", "", 400},
        {"a match that is no number", "GET", "/api/matches/-3", "", "", 400},
        {"a huge match number", "GET", "/api/matches/99999999999999999999", "", "", 400},
        {"an unknown route", "GET", "/api/nothing", "", "", 404},
        {"a wrong method", "DELETE", "/api/ladder", ada, "", 405},
        {"a session without JSON", "POST", "/api/session", "", "not json", 400},
        {"a suspend without a flag", "POST", "/api/admin/bots/korvid/suspend", root, "{\"suspended\": 1}", 400},
        {"a claim renewed without a lease", "POST", "/api/worker/matches/1/renew", worker, "{}", 400},
        {"an outcome that is no outcome", "POST", "/api/worker/matches/1/outcome", worker, "{\"lease\": \"x\"}", 400},
        {"a file name that is no hash", "GET", "/api/worker/files/..%2F..%2Fladder.db", worker, "", 400},
    };
    // No case may leave a row behind: both counts must still be zero after all the refusals.
    for (const SCase& c : cases) ExpectRefusal(Call(c.method, c.target, c.token, c.body), c.code, c.what);
    EXPECT_EQ(f.Count("SELECT count(*) FROM bots"), 0);
    EXPECT_EQ(f.Count("SELECT count(*) FROM matches"), 0);
}

TEST_F(Api, ASessionCookieNeedsItsCsrfTokenForChanges) {
    const SResponse opened = Call("POST", "/api/session", "", json{{"token", ada}}.dump());
    ASSERT_EQ(opened.status, 200);
    std::string cookie;
    // If several Set-Cookie headers come back, the last one is kept.
    for (const auto& [name, value] : opened.headers)
        if (name == "Set-Cookie") cookie = value;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    // Keeps only name=value, as a browser would send the cookie back, without its attributes.
    const std::string session = cookie.substr(0, cookie.find(';'));
    const std::string csrf = json::parse(opened.body)["csrf"];
    const std::string file = LadderFixture::BotFile(1);
    // The cookie alone is enough for reads but not for changes: without the matching x-csrf-token
    // header, even one character off, the upload gets 403.
    ExpectRefusal(Call("POST", "/api/bots/korvid/versions", "", file, {{"cookie", session}}), 403, "no CSRF token");
    ExpectRefusal(
        Call("POST", "/api/bots/korvid/versions", "", file, {{"cookie", session}, {"x-csrf-token", csrf + "0"}}), 403,
        "a wrong CSRF token");
    EXPECT_EQ(f.Count("SELECT count(*) FROM bots"), 0);
    EXPECT_EQ(Call("GET", "/api/me", "", "", {{"cookie", session}}).status, 200) << "reads need none";
    EXPECT_EQ(Call("POST", "/api/bots/korvid/versions", "", file, {{"cookie", session}, {"x-csrf-token", csrf}}).status,
              202);
    ExpectRefusal(Call("POST", "/api/session", "", json{{"token", worker}}.dump()), 401,
                  "a worker token opens no session");
}

TEST_F(Api, TheLadderGoesGzippedToWhoeverTakesIt) {
    f.AddActiveBot(*f.Ladder().Authenticate(ada), "korvid", 1);
    const SResponse plain = Call("GET", "/api/ladder");
    // deflate comes first in the list and gzip has a lower weight, yet the test expects gzip.
    const SResponse packed = Call("GET", "/api/ladder", "", "", {{"accept-encoding", "deflate, gzip;q=0.9"}});
    ASSERT_EQ(packed.status, 200);
    EXPECT_TRUE(std::find(packed.headers.begin(), packed.headers.end(),
                          std::pair<std::string, std::string>("Content-Encoding", "gzip")) != packed.headers.end());
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer rather than a raw
    // zlib stream.
    ASSERT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    // The buffer holds the plain body with room to spare. Output that does not fit means inflate
    // cannot reach the stream end, so the test fails.
    std::string unpacked(plain.body.size() + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.body.data()));
    stream.avail_in = static_cast<uInt>(packed.body.size());
    stream.next_out = reinterpret_cast<Bytef*>(unpacked.data());
    stream.avail_out = static_cast<uInt>(unpacked.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cut the buffer to the bytes inflate actually wrote before comparing.
    unpacked.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_EQ(unpacked, plain.body);
    // The bot's name in the body shows the comparison above was not between two empty bodies.
    EXPECT_NE(plain.body.find("korvid"), std::string::npos);
}

TEST_F(Api, BodyLimitsFollowTheRoute) {
    // The upload limit applies even with a query string on the target, so the query does not
    // affect which route is matched.
    EXPECT_EQ(api.BodyLimit("POST", "/api/bots/x/versions?kind=so"),
              static_cast<size_t>(f.Ladder().Settings().uploadLimit));
    EXPECT_EQ(api.BodyLimit("POST", "/api/worker/matches/3/outcome"), CApi::outcomeBody);
    EXPECT_EQ(api.BodyLimit("POST", "/api/session"), CApi::smallBody);
    // A route with no body gets a limit of 0.
    EXPECT_EQ(api.BodyLimit("GET", "/api/ladder"), 0u);
}

TEST_F(Api, WorkerCallsOverTheRoutes) {
    ASSERT_EQ(Call("POST", "/api/bots/korvid/versions", ada, LadderFixture::BotFile(1)).status, 202);
    const SResponse claimed = Call("POST", "/api/worker/claim", worker);
    ASSERT_EQ(claimed.status, 200);
    std::string error;
    const auto job = ParseJob(claimed.body, error);
    ASSERT_TRUE(job) << error;
    // The blue entrant's hash returns exactly the uploaded bytes, so the queued match plays the
    // new version.
    EXPECT_EQ(Call("GET", "/api/worker/files/" + job->blue.sha256, worker).body, LadderFixture::BotFile(1));
    EXPECT_EQ(Call("POST", "/api/worker/claim", worker).status, 204) << "nothing else to play";
    const std::string target = "/api/worker/matches/" + std::to_string(job->match);
    EXPECT_EQ(Call("POST", target + "/renew", worker, json{{"lease", job->lease}}.dump()).status, 200);
    const std::string outcome = SubmissionJson(job->lease, LadderFixture::Outcome("blue"));
    EXPECT_EQ(Call("POST", target + "/outcome", worker, outcome).status, 200);
    // The same outcome sent a second time conflicts, with 409.
    ExpectRefusal(Call("POST", target + "/outcome", worker, outcome), 409, "twice");
    // One reported blue win is enough to make version 1 active.
    EXPECT_EQ(json::parse(Call("GET", "/api/bots/korvid/versions/1").body)["status"], "active");
}

}  // namespace
}  // namespace VK::Ladder
