/*
 * Turns each parsed HTTP request into a response over the ladder. Handle first identifies the
 * caller from a bearer token or the session cookie. It hands paths outside /api to the page
 * callback, refuses callers whose credentials failed, and lets Route dispatch the rest by path
 * segment. Route passes the worker, admin and session areas to their own methods and answers the
 * ladder, me, bots and matches areas itself, each by one CLadder query or change whose answer it
 * wraps. The server calls BodyLimit before the body is read, and any SDatabaseError thrown below
 * Handle becomes a 503.
 */
#include "Api.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "Crypto.h"
#include "Names.h"
#include "Wire.h"

namespace VK::Ladder {

using nlohmann::json;

namespace {

// A failed status becomes an error response with its code and reason. A successful one sends the
// body under its own code, so a 202 passes through. The replace handler turns invalid UTF-8 in a
// name or reason into U+FFFD instead of throwing.
SResponse FromStatus(const SStatus& status, const json& body = json::object()) {
    if (!status.Ok()) return ErrorResponse(status.code, status.reason);
    return JsonResponse(status.code, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

SResponse NotFound() { return ErrorResponse(404, "no such resource"); }
SResponse WrongMethod() { return ErrorResponse(405, "method not allowed here"); }
// HTTP expects a 401 to carry WWW-Authenticate, which tells the client to use the Bearer scheme.
SResponse Unauthorized() {
    SResponse response = ErrorResponse(401, "this needs a token (Authorization: Bearer TOKEN)");
    response.headers.emplace_back("WWW-Authenticate", "Bearer");
    return response;
}

// Every method but GET and HEAD counts as a change, unknown methods included, so on a cookie
// session it needs the CSRF token.
bool IsChange(const std::string& method) { return method != "GET" && method != "HEAD"; }

// Gives a value only for a JSON object. Malformed text, an empty body, arrays and scalars all give
// none, so callers can test contains and index by key.
std::optional<json> ParseBody(const std::string& body) {
    try {
        json value = json::parse(body);
        if (value.is_object()) return value;
    } catch (const json::exception&) {
    }
    return std::nullopt;
}

}  // namespace

// Only POST and PUT get a nonzero limit. The query is cut off before splitting. For example, POST
// /api/bots/x/versions?y=1 splits to api, bots, x, versions and gets the settings' uploadLimit. A
// five-segment /api/worker/.../outcome gets outcomeBody, and anything else, an unsplittable target
// included, gets smallBody.
size_t CApi::BodyLimit(const std::string& method, const std::string& target) const {
    if (method != "POST" && method != "PUT") return 0;
    const auto split = PathSegments(target.substr(0, target.find('?')));
    if (!split) return smallBody;
    const auto& parts = *split;
    if (parts.size() == 4 && parts[0] == "api" && parts[1] == "bots" && parts[3] == "versions")
        return static_cast<size_t>(ladder.Settings().uploadLimit);
    if (parts.size() == 5 && parts[0] == "api" && parts[1] == "worker" && parts[4] == "outcome") return outcomeBody;
    return smallBody;
}

// A present Authorization header decides alone, and the cookie is then not read. A header without
// the "Bearer " prefix, or a token Authenticate rejects, leaves no principal and a 401 refusal.
// Without the header, a cookie SessionUser does not know makes the request anonymous, not refused.
// A known session fills sessionUser and csrf before the CSRF check, so the pages still see them
// when a change is refused.
SCaller CApi::Identify(const SRequest& request) {
    SCaller caller;
    const std::string authorization = request.Header("authorization");
    if (!authorization.empty()) {
        const std::string bearer = "Bearer ";
        const auto principal =
            authorization.starts_with(bearer) ? ladder.Authenticate(authorization.substr(bearer.size())) : std::nullopt;
        if (!principal)
            caller.refusal = SStatus{401, "the token is not valid (unknown, revoked or its user suspended)"};
        caller.principal = principal;
        return caller;
    }
    const std::string cookie = request.Cookie(sessionCookie);
    if (cookie.empty()) return caller;
    const auto session = ladder.SessionUser(cookie);
    if (!session) return caller;  // an old cookie: anonymous, as if it were not there
    caller.bySession = true;
    caller.sessionUser = session->first;
    caller.csrf = session->second;
    // A change made through the cookie needs the page's CSRF token: another site's form
    // sends the cookie but cannot read the token.
    if (IsChange(request.method) && !ConstantTimeEqual(request.Header("x-csrf-token"), session->second)) {
        caller.refusal = SStatus{403, "a change through the session needs its CSRF token (X-CSRF-Token)"};
        return caller;
    }
    caller.principal = session->first;
    return caller;
}

// Identify runs for page and API paths alike, so the pages receive the caller too. The refusal is
// waived for POST /api/session, so that a stale cookie or a bad token cannot stop anyone from
// opening a new session. For a 401 the Unauthorized response is kept for its WWW-Authenticate
// header, and its body is swapped for the specific reason.
SResponse CApi::Handle(const SRequest& request) {
    try {
        const SCaller caller = Identify(request);
        if (!request.path.starts_with("/api/") && request.path != "/api") {
            if (pages)
                if (auto page = pages(request, caller)) return *page;
            return NotFound();
        }
        if (caller.refusal && !(request.path == "/api/session" && request.method == "POST")) {
            if (caller.refusal->code == 401) {
                SResponse response = Unauthorized();
                response.body = ErrorResponse(401, caller.refusal->reason).body;
                return response;
            }
            return ErrorResponse(caller.refusal->code, caller.refusal->reason);
        }
        return Route(request, caller);
    } catch (const SDatabaseError& e) {
        return ErrorResponse(503, std::string("the database refused: ") + e.what());
    }
}

// Handle sends only /api paths here, so parts[0] is "api" and parts[1] picks the area. The viewer
// may be a worker principal, and isUser tells them apart. Most branches check the path's shape
// before the method and the method before authentication, so a wrong path answers 404 before any
// 405 or 401.
SResponse CApi::Route(const SRequest& request, const SCaller& caller) {
    const auto split = PathSegments(request.path);
    if (!split) return ErrorResponse(400, "a malformed path");
    const auto& parts = *split;
    const std::string& method = request.method;
    const bool get = method == "GET" || method == "HEAD";
    const auto& viewer = caller.principal;
    const bool isUser = viewer && viewer->kind == SPrincipal::EKind::User;
    if (parts.size() < 2) return NotFound();
    const std::string& area = parts[1];

    if (area == "worker") return Worker(request, caller, parts);
    if (area == "admin") return Admin(request, caller, parts);
    if (area == "session" && parts.size() == 2) return Session(request, caller);

    if (area == "ladder" && parts.size() == 2) {
        if (!get) return WrongMethod();
        // Made once per refresh and read by everyone: sent gzipped to whoever takes it.
        SResponse response;
        // Vary goes on both branches so caches keep the gzipped and plain bodies apart. Gzip is
        // sent only when the client's header mentions it and LadderJsonGzip has a body; otherwise
        // the plain JSON goes out.
        response.headers.emplace_back("Vary", "Accept-Encoding");
        if (request.Header("accept-encoding").find("gzip") != std::string::npos)
            if (const auto packed = ladder.LadderJsonGzip()) {
                response.headers.emplace_back("Content-Encoding", "gzip");
                response.body = *packed;
                return response;
            }
        response.body = *ladder.LadderJson();
        return response;
    }
    if (area == "me" && parts.size() == 2) {
        if (!get) return WrongMethod();
        if (!viewer) return Unauthorized();
        // The kind reads "user" or "worker" from the principal, and admin is its flag as stored.
        return JsonResponse(200, json{{"name", viewer->name},
                                      {"kind", viewer->kind == SPrincipal::EKind::User ? "user" : "worker"},
                                      {"admin", viewer->admin}}
                                     .dump());
    }
    if (area == "bots" && parts.size() >= 3) {
        const std::string& bot = parts[2];
        // The name is checked before any lookup, so only names that pass IsValidName reach the
        // ladder, the upload and the link built from it.
        if (!IsValidName(bot)) return ErrorResponse(400, "a bot name is 1 to 32 of A-Z a-z 0-9 _ -");
        if (parts.size() == 3) {
            if (!get) return WrongMethod();
            // The viewer is passed along, so what BotJson includes may depend on who asks; none
            // means there is no such bot, a 404.
            const auto body = ladder.BotJson(bot, viewer);
            return body ? JsonResponse(200, *body) : ErrorResponse(404, "no bot " + bot);
        }
        if (parts[3] != "versions") return NotFound();
        if (parts.size() == 4) {
            if (method != "POST") return WrongMethod();
            if (!viewer) return Unauthorized();
            if (!isUser) return ErrorResponse(403, "only users upload bots");
            // Every new version costs a qualification match: a user's rate is bounded.
            const int64_t perHour = ladder.Settings().uploadsPerHour;
            // Admins skip the limit. UploadsSince counts this user's uploads since an hour ago.
            // With uploadsPerHour at 5, a sixth upload within the hour gets a 429 and Retry-After,
            // which is 600 seconds.
            if (!viewer->admin && ladder.UploadsSince(viewer->id, ladder.Now() - 3600) >= perHour) {
                SResponse refused = ErrorResponse(
                    429, "at most " + std::to_string(perHour) + " new versions an hour; try again later");
                refused.headers.emplace_back("Retry-After", "600");
                return refused;
            }
            // The raw request body is the bot's file. On success the reply gives the version, its
            // hash, its state, whether the same bytes came before, and a link to poll; its status
            // code comes from the answer.
            const SUploadAnswer answer = ladder.Upload(*viewer, bot, request.body);
            if (!answer.status.Ok()) return ErrorResponse(answer.status.code, answer.status.reason);
            return FromStatus(answer.status,
                              {{"bot", bot},
                               {"version", answer.version},
                               {"sha256", answer.sha256},
                               {"status", answer.state},
                               {"existing", answer.existing},
                               {"link", "/api/bots/" + bot + "/versions/" + std::to_string(answer.version)}});
        }
        if (parts.size() == 5) {
            if (!get) return WrongMethod();
            // PositiveId admits numbers from 1; zero, signs and other text give 400.
            const auto number = PositiveId(parts[4]);
            if (!number) return ErrorResponse(400, "a version is a number from 1");
            const auto body = ladder.VersionJson(bot, *number, viewer);
            return body ? JsonResponse(200, *body) : ErrorResponse(404, "no version " + parts[4] + " of bot " + bot);
        }
        return NotFound();
    }
    if (area == "matches" && parts.size() >= 3) {
        // The match id is checked before the method, so a bad id answers 400 even to a POST.
        const auto id = PositiveId(parts[2]);
        if (!id) return ErrorResponse(400, "a match is a number from 1");
        if (!get) return WrongMethod();
        if (parts.size() == 3) {
            const auto body = ladder.MatchJson(*id, viewer);
            return body ? JsonResponse(200, *body) : ErrorResponse(404, "no match " + parts[2]);
        }
        std::string which;
        // For example, /api/matches/7/logs/red gives "log-red", and /api/matches/7/replay?full=1
        // gives "replay-full".
        if (parts.size() == 4 && parts[3] == "replay") which = request.Query("full") == "1" ? "replay-full" : "replay";
        else if (parts.size() == 5 && parts[3] == "logs" && (parts[4] == "blue" || parts[4] == "red"))
            which = "log-" + parts[4];
        else return NotFound();
        // Only the plain replay is open to anonymous callers; MatchFile gets the viewer for any
        // further decision.
        if (which != "replay" && !viewer) return Unauthorized();
        const auto file = ladder.MatchFile(*id, which, viewer);
        if (!file.status.Ok()) return ErrorResponse(file.status.code, file.status.reason);
        SResponse response;
        // Logs go as UTF-8 text and replays as bytes; the attachment header makes browsers save
        // them under the name MatchFile gives.
        response.contentType = which.starts_with("log") ? "text/plain; charset=utf-8" : "application/octet-stream";
        response.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + file.name + "\"");
        response.body = file.bytes;
        return response;
    }
    return NotFound();
}

// POST trades a user token in the body for a session. The cookie carries the session's first value
// and is HttpOnly and SameSite=Strict. The CSRF token comes back in the body, for the page to send
// as X-CSRF-Token. Max-Age 604800 seconds is one week.
SResponse CApi::Session(const SRequest& request, const SCaller& caller) {
    if (request.method == "POST") {
        const auto body = ParseBody(request.body);
        if (!body || !body->contains("token") || !(*body)["token"].is_string())
            return ErrorResponse(400, "the body is {\"token\": \"...\"}");
        const auto session = ladder.OpenSession((*body)["token"].get<std::string>());
        if (!session) return ErrorResponse(401, "the token is not a valid user token");
        SResponse response = JsonResponse(200, json{{"csrf", session->second}}.dump());
        response.headers.emplace_back("Set-Cookie", std::string(sessionCookie) + "=" + session->first +
                                                        "; Path=/; HttpOnly; SameSite=Strict; Max-Age=604800");
        return response;
    }
    if (request.method == "DELETE") {
        // Reaching here with bySession means Identify's CSRF check passed, since DELETE counts as
        // a change and Handle stops refused callers. Max-Age=0 tells the browser to drop the
        // cookie.
        if (!caller.bySession) return ErrorResponse(400, "no session to close");
        ladder.CloseSession(request.Cookie(sessionCookie));
        SResponse response = JsonResponse(200, "{}");
        response.headers.emplace_back("Set-Cookie",
                                      std::string(sessionCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
        return response;
    }
    return WrongMethod();
}

// Only worker principals pass; a user's token is a 403. Claim answers 204 with an empty body when
// there is no job, or 200 with JobJson. Files are fetched only by a well-formed SHA-256. Renew and
// outcome act on one match and carry its lease.
SResponse CApi::Worker(const SRequest& request, const SCaller& caller, const std::vector<std::string>& parts) {
    if (!caller.principal) return Unauthorized();
    if (caller.principal->kind != SPrincipal::EKind::Worker)
        return ErrorResponse(403, "this is a worker call; the token is a user's");
    const SPrincipal& worker = *caller.principal;
    if (parts.size() == 3 && parts[2] == "claim") {
        if (request.method != "POST") return WrongMethod();
        const auto job = ladder.Claim(worker);
        if (!job) {
            SResponse none;
            none.status = 204;
            return none;
        }
        return JsonResponse(200, JobJson(*job));
    }
    if (parts.size() == 4 && parts[2] == "files") {
        if (request.method != "GET") return WrongMethod();
        if (!IsSha256Hex(parts[3]))
            return ErrorResponse(400, "a file is named by its SHA-256 in lowercase hexadecimal");
        const auto bytes = ladder.EntrantFile(parts[3]);
        if (!bytes) return ErrorResponse(404, "no such bot file");
        SResponse response;
        response.contentType = "application/octet-stream";
        response.body = *bytes;
        return response;
    }
    if (parts.size() == 5 && parts[2] == "matches") {
        const auto id = PositiveId(parts[3]);
        if (!id) return ErrorResponse(400, "a match is a number from 1");
        if (request.method != "POST") return WrongMethod();
        if (parts[4] == "renew") {
            const auto body = ParseBody(request.body);
            if (!body || !body->contains("lease") || !(*body)["lease"].is_string())
                return ErrorResponse(400, "the body is {\"lease\": \"...\"}");
            return FromStatus(ladder.Renew(worker, *id, (*body)["lease"].get<std::string>()));
        }
        if (parts[4] == "outcome") {
            std::string lease, error;
            // ParseSubmission fills lease and error; this body may be as large as outcomeBody. The
            // status's reason goes back as "note" on success too.
            const auto submission = ParseSubmission(request.body, lease, error);
            if (!submission) return ErrorResponse(400, error);
            const SStatus status = ladder.Submit(worker, *id, lease, *submission);
            return FromStatus(status, {{"match", *id}, {"note", status.reason}});
        }
    }
    return NotFound();
}

// Only users flagged admin pass; a worker principal is refused whatever its flag. The listings
// accept exactly GET, so HEAD is a 405 here. POST /api/admin/bots/NAME/suspend or
// /users/NAME/suspend with {"suspended": true|false} both sets and lifts the suspension.
SResponse CApi::Admin(const SRequest& request, const SCaller& caller, const std::vector<std::string>& parts) {
    if (!caller.principal) return Unauthorized();
    if (caller.principal->kind != SPrincipal::EKind::User || !caller.principal->admin)
        return ErrorResponse(403, "admins only");
    const bool get = request.method == "GET";
    if (parts.size() == 3) {
        if (!get) return WrongMethod();
        if (parts[2] == "queue") return JsonResponse(200, *ladder.QueueJson());
        if (parts[2] == "users") return JsonResponse(200, ladder.UsersJson());
        if (parts[2] == "workers") return JsonResponse(200, ladder.WorkersJson());
        return NotFound();
    }
    if (parts.size() == 5 && (parts[2] == "bots" || parts[2] == "users") && parts[4] == "suspend") {
        if (request.method != "POST") return WrongMethod();
        if (!IsValidName(parts[3])) return ErrorResponse(400, "a name is 1 to 32 of A-Z a-z 0-9 _ -");
        const auto body = ParseBody(request.body);
        if (!body || !body->contains("suspended") || !(*body)["suspended"].is_boolean())
            return ErrorResponse(400, "the body is {\"suspended\": true|false}");
        const bool suspended = (*body)["suspended"].get<bool>();
        const SStatus status =
            parts[2] == "bots" ? ladder.SuspendBot(parts[3], suspended) : ladder.SuspendUser(parts[3], suspended);
        return FromStatus(status, {{"name", parts[3]}, {"suspended", suspended}});
    }
    return NotFound();
}

}  // namespace VK::Ladder
