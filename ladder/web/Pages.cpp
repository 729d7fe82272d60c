/*
 * Serves the site's HTML pages, the ladder CSV and the static files, routing each request by its
 * path segments and method. A watcher thread polls the ladder's JSON every 250 ms and bumps
 * `generation` whenever it gets a different pointer. The page caches tie freshness to that
 * generation, so anonymous pages are rendered once per change and shared, while pages for a
 * logged-in user are framed on each request. Cached pages go out through Send, which adds the
 * security headers, the ETag and gzip, and answers 304 when it can. Logout and suspensions are
 * POST forms checked against the session's CSRF value; login is checked against a nonce cookie.
 */
#include "Pages.h"

#include <charconv>
#include <limits>
#include <map>

#include "Crypto.h"
#include "Form.h"
#include "Gzip.h"
#include "Names.h"
#include "Render.h"
#include "StaticFiles.h"
#include "ViewerFrame.h"

namespace VK::Ladder::Web {

namespace {

// No script but the ladder's own files, no inline script or style, nothing framed but the
// viewer's page, and no page of the ladder framed by another site.
constexpr const char* pagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; frame-src "
    "'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Used as both minAge and maxAge for the viewer cache. An entry is then never stale and stays
// until Trim evicts it.
constexpr double forever = std::numeric_limits<double>::infinity();

// Any Accept-Encoding value that contains "gzip" counts.
bool TakesGzip(const SRequest& request) { return request.Header("accept-encoding").find("gzip") != std::string::npos; }

void SecurityHeaders(SResponse& response, const std::string& policy = pagePolicy) {
    response.headers.emplace_back("Content-Security-Policy", policy);
    // The viewer's own policy gets SAMEORIGIN so that the match page can frame it; every other
    // page refuses framing with DENY.
    response.headers.emplace_back("X-Frame-Options", policy == pagePolicy ? "DENY" : "SAMEORIGIN");
    response.headers.emplace_back("Referrer-Policy", "same-origin");
}

// A rendered page as the answer: gzipped to whoever takes it, 304 when the client has it.
SResponse Send(const SRequest& request, const SRendered& page, const std::string& policy = pagePolicy) {
    SResponse response;
    response.status = page.status;
    response.contentType = page.contentType;
    SecurityHeaders(response, policy);
    response.headers.emplace_back("Vary", "Accept-Encoding");
    response.headers.emplace_back("ETag", page.etag);
    // Only a 200 page can answer 304, and only when If-None-Match equals the ETag exactly.
    if (page.status == 200 && request.Header("if-none-match") == page.etag) {
        response.status = 304;
        return response;
    }
    // An empty gzip means compression failed, so the plain body goes out whatever the client
    // accepts.
    if (!page.gzip.empty() && TakesGzip(request)) {
        response.headers.emplace_back("Content-Encoding", "gzip");
        response.body = page.gzip;
    } else {
        response.body = page.body;
    }
    return response;
}

// Used for answers that are not cached, so they carry no ETag and no gzip.
SResponse Html(int status, std::string body) {
    SResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.body = std::move(body);
    SecurityHeaders(response);
    return response;
}

// 303 makes the browser follow with a GET, which the login, logout and suspension forms rely on.
SResponse Redirect(const std::string& location) {
    SResponse response = Html(303, "");
    response.headers.emplace_back("Location", location);
    return response;
}

// Only a path of this site: no scheme, no other host ("//host", "/\host").
std::string SafeNext(const std::string& next) {
    // For example, "/bots/x" passes, while "//host", "/\host", "https:..." or anything over 512
    // bytes falls back to "/".
    if (next.size() > 512 || !next.starts_with("/") || next.starts_with("//") || next.starts_with("/\\")) return "/";
    // A control byte or backslash anywhere also falls back to "/", so no newline reaches the
    // Location header.
    for (const char c : next)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return "/";
    return next;
}

// Path=/ covers the whole site. An empty value with maxAge 0 deletes the cookie, which is what
// logout does.
std::string SessionCookie(const std::string& value, int maxAge) {
    return std::string(CApi::sessionCookie) + "=" + value +
           "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(maxAge);
}

const std::map<std::string, std::pair<std::string, std::shared_ptr<const SRendered>>>& StaticPages() {
    // Built on first use from the embedded static files, each rendered with its ETag and gzip.
    // Static initialization runs this lambda only once, even with concurrent first calls.
    static const auto pages = [] {
        std::map<std::string, std::pair<std::string, std::shared_ptr<const SRendered>>> made;
        for (const SStaticFile& file : StaticFiles()) {
            const std::string name(file.name);
            // Only names ending in .css get the stylesheet type; every other name is served as
            // JavaScript.
            const std::string type =
                name.ends_with(".css") ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8";
            made[name] = {type, MakeRendered(std::string(file.bytes), 200, type)};
        }
        return made;
    }();
    return pages;
}

}  // namespace

CPages::CPages(CLadder& ladder, std::filesystem::path scratch) : ladder(ladder), scratch(std::move(scratch)) {
    watcher = std::thread([this] {
        // `seen` keeps the last pointer, so changes are detected by identity: a new pointer with
        // equal content still counts as a change.
        std::shared_ptr<const std::string> seen;
        std::unique_lock hold(watchLock);
        while (!stopping) {
            // The lock is released while the ladder is queried, so the destructor can set stopping
            // during a slow query.
            hold.unlock();
            try {
                // The ladder's answer is remade after every change it shows.
                const auto now = this->ladder.LadderJson();
                if (now != seen) {
                    seen = now;
                    // Every cached page keyed on the earlier generation now counts as stale once
                    // it is older than its minAge.
                    ++generation;
                }
            } catch (const std::exception&) {
            }
            // A failed query leaves the generation as it was, and it is retried on the next round.
            hold.lock();
            // The predicate ends the wait as soon as stopping is set and notified; otherwise the
            // wait lasts 250 ms.
            watchStop.wait_for(hold, std::chrono::milliseconds(250), [this] { return stopping; });
        }
    });
}

CPages::~CPages() {
    {
        std::lock_guard hold(watchLock);
        // stopping is set under watchLock, so the watcher cannot miss it between its check and its
        // wait. The join then returns once any query already running has finished.
        stopping = true;
    }
    watchStop.notify_all();
    if (watcher.joinable()) watcher.join();
}

// Every branch returns a response, including unknown paths.
std::optional<SResponse> CPages::Handle(const SRequest& request, const SCaller& caller) {
    const auto split = PathSegments(request.path);
    // A path that PathSegments rejects gets 400 before any routing.
    if (!split) return Html(400, Frame({"Bad request", "error"}, {}, ErrorMain(400, "a malformed path")));
    const auto& parts = *split;
    // HEAD is routed like GET.
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    SVisitor visitor;
    // A page shows a user who came with their session cookie (or a token).
    if (caller.principal && caller.principal->kind == SPrincipal::EKind::User && get) visitor.user = caller.principal;
    visitor.csrf = caller.csrf;
    visitor.path = request.path;
    auto error = [&](int status, const std::string& message) {
        return Html(status, Frame({std::to_string(status), "error"}, visitor, ErrorMain(status, message)));
    };
    try {
        if (parts.empty()) return get ? Ladder(request, visitor) : error(405, "method not allowed here");
        const std::string& area = parts[0];
        if (area == "static" && parts.size() == 2 && get) return Static(request, parts[1]);
        if (area == "ladder.csv" && parts.size() == 1 && get) return Csv(request);
        if (area == "bots" && parts.size() == 2 && get) {
            // The name is checked before any ladder query.
            if (!IsValidName(parts[1])) return error(400, "a bot name is 1 to 32 of A-Z a-z 0-9 _ -");
            return Bot(request, visitor, parts[1]);
        }
        if (area == "matches" && parts.size() >= 2 && get) {
            const auto id = PositiveId(parts[1]);
            if (!id) return error(400, "a match is a number from 1");
            if (parts.size() == 2) return Match(request, visitor, *id);
            if (parts.size() == 3 && parts[2] == "viewer") return Viewer(request, visitor, *id);
            // Any other side, and any deeper path, falls through to 404.
            if (parts.size() == 4 && parts[2] == "logs" && (parts[3] == "blue" || parts[3] == "red"))
                return Log(visitor, *id, parts[3]);
            return error(404, "no such page");
        }
        if (area == "upload" && parts.size() == 1 && get) return Upload(visitor);
        if (area == "login" && parts.size() == 1) {
            // The next target is cleaned here and again when the form is posted back.
            if (get) return LoginForm(SafeNext(request.Query("next")), "", 200);
            if (post) return Login(request);
        }
        if (area == "logout" && parts.size() == 1 && post) return Logout(request, caller);
        if (area == "admin") {
            if (parts.size() == 1 && get) return Admin(visitor);
            if (parts.size() == 4 && (parts[1] == "bots" || parts[1] == "users") && parts[3] == "suspend" && post)
                return Suspend(request, caller, parts[1], parts[2]);
        }
        // A path that matched no route gets 404 for GET, HEAD or POST, and 405 for any other
        // method.
        return error(get || post ? 404 : 405, get || post ? "no such page" : "method not allowed here");
    } catch (const SDatabaseError& e) {
        // Database errors show their message with 503. Any other std::exception gets a generic
        // 500.
        return error(503, std::string("the database refused: ") + e.what());
    } catch (const std::exception&) {
        return error(500, "the server failed on this page");
    }
}

// Serves a page whose main part is cached per key and generation. The main part is remade at most
// every minAge seconds and kept no longer than 60 s.
SResponse CPages::Live(const SRequest& request, const SVisitor& visitor, const std::string& key, double minAge,
                       const std::string& title, const std::string& page, const CPageCache::FRender& renderMain) {
    const uint64_t now = generation.load();
    const auto main = cache.Get(key + "#main", now, minAge, 60, renderMain);
    // part=main returns only the main fragment, with its own ETag.
    if (request.Query("part") == "main") return Send(request, *main);
    // The frame gets live.js and the main part's ETag. liveSeconds is passed only for a 200 page;
    // otherwise 0 is passed.
    const SFrame frame{title, page, {"live.js"}, main->status == 200 ? liveSeconds : 0, main->etag};
    // A logged-in visitor's frame shows that user, so it is framed on every request, while the
    // main part still comes from the cache.
    if (visitor.user) return Send(request, *MakeRendered(Frame(frame, visitor, main->body), main->status));
    // Anonymous: the same page for everyone, framed and gzipped once.
    const auto whole = cache.Get(key + "#page", now, minAge, 60,
                                 [&] { return MakeRendered(Frame(frame, visitor, main->body), main->status); });
    return Send(request, *whole);
}

SResponse CPages::Ladder(const SRequest& request, const SVisitor& visitor) {
    const auto sort = ParseLadderSort(request.Query("sort"), request.Query("order"));
    // Bad sort parameters get 400 before any cache lookup.
    if (!sort)
        return Html(400, Frame({"400", "error"}, visitor,
                               ErrorMain(400, "sort by rank, bot, owner, rating, pairs or change; order asc or desc")));
    SVisitor shown = visitor;
    // The frame is given "/" as the path, whatever the query string.
    shown.path = "/";
    // Each of the 6 keys in each of the 2 orders is its own cache entry, for example
    // "ladder:rating:desc", and each is remade at most once a second.
    return Live(request, shown, "ladder:" + sort->key + (sort->descending ? ":desc" : ":asc"), 1, "The ladder",
                "ladder", [&] {
                    const json ladderJson = json::parse(*ladder.LadderJson());
                    std::map<std::string, SRatingStep> steps;
                    // Copies the steps into a std::map keyed by bot name, as LadderMain takes
                    // them.
                    for (auto& [bot, step] : ladder.LastRatingSteps()) steps[bot] = step;
                    return MakeRendered(LadderMain(ladderJson, steps, *sort));
                });
}

SResponse CPages::Csv(const SRequest& request) {
    // Made from the ladder's answer of this moment, so that it equals /api/ladder: a grade
    // sheet must not lag behind the standings it is checked against.
    const auto source = ladder.LadderJson();
    std::shared_ptr<const SRendered> csv;
    {
        std::lock_guard hold(csvLock);
        // Pointer identity again: the CSV is rebuilt only when LadderJson hands out a new answer.
        // csvLock makes concurrent requests share one rebuild.
        if (csvSource != source) {
            csvPage = MakeRendered(LadderCsv(json::parse(*source)), 200, "text/csv; charset=utf-8");
            csvSource = source;
        }
        csv = csvPage;
    }
    SResponse response = Send(request, *csv);
    // Sent as a download named ladder.csv.
    response.headers.emplace_back("Content-Disposition", "attachment; filename=\"ladder.csv\"");
    return response;
}

SResponse CPages::Bot(const SRequest& request, const SVisitor& visitor, const std::string& name) {
    // Renders the bot's JSON, and that of each version it lists, as the given user may see them.
    auto render = [this, name, user = visitor.user] {
        const auto bot = ladder.BotJson(name, user);
        // An unknown bot renders a 404 main part, which Live caches like any other page.
        if (!bot) return MakeRendered(ErrorMain(404, "no bot " + name), 404);
        const json root = json::parse(*bot);
        std::vector<json> versions;
        // A version that VersionJson does not return is left out.
        for (const json& v : root.value("versions", json::array()))
            if (const auto one = ladder.VersionJson(name, v.value("number", 0), user))
                versions.push_back(json::parse(*one));
        return MakeRendered(BotMain(root, versions));
    };
    const std::string title = name;
    // A logged-in visitor may be its owner, who sees more (the files' hashes): made anew.
    if (visitor.user) {
        // Rendered anew for every logged-in request, without the cache.
        const auto main = render();
        if (request.Query("part") == "main") return Send(request, *main);
        const SFrame frame{title, "bot", {"live.js"}, main->status == 200 ? liveSeconds : 0, main->etag};
        return Send(request, *MakeRendered(Frame(frame, visitor, main->body), main->status));
    }
    // Every refit moves every rating a little: a bot's page is remade at most every 5 s.
    return Live(request, visitor, "bot:" + name, 5, title, "bot", render);
}

SResponse CPages::Match(const SRequest& request, const SVisitor& visitor, int64_t id) {
    auto render = [this, id, user = visitor.user] {
        const auto match = ladder.MatchJson(id, user);
        if (!match) return MakeRendered(ErrorMain(404, "no match " + std::to_string(id)), 404);
        const json root = json::parse(*match);
        // The viewer link appears only when the match JSON lists a replay.
        const bool replay = root.value("links", json::object()).contains("replay");
        return MakeRendered(MatchMain(root, replay ? "/matches/" + std::to_string(id) + "/viewer" : ""));
    };
    const std::string title = "Match " + std::to_string(id);
    // Logged-in visitors get a fresh render, with no part=main answer and no live.js.
    if (visitor.user) {
        const auto main = render();
        return Send(request, *MakeRendered(Frame({title, "match"}, visitor, main->body), main->status));
    }
    // Anonymous visitors share one framed page per match, remade at most every 2 s and kept no
    // longer than 60 s.
    const auto whole = cache.Get("match:" + std::to_string(id), generation.load(), 2, 60, [&] {
        const auto main = render();
        return MakeRendered(Frame({title, "match"}, visitor, main->body), main->status);
    });
    return Send(request, *whole);
}

SResponse CPages::Viewer(const SRequest& request, const SVisitor& visitor, int64_t id) {
    // The replay with the lines of the visitor's own bots, or with no bot's lines.
    SSidesOwned sides;
    // Anonymous visitors own no side, so they get the variant "none".
    if (visitor.user) sides = ladder.SidesOwned(id, *visitor.user);
    // For example, a user who owns only the red bot gets "red", and one who owns both gets "both".
    const std::string variant = sides.blue && sides.red ? "both" : sides.blue ? "blue" : sides.red ? "red" : "none";
    // The key includes the variant, so visitors owning different sides never share a page.
    // Generation 0 and infinite ages keep each entry until it is evicted.
    const auto page = viewers.Get("viewer:" + std::to_string(id) + ":" + variant, 0, forever, forever, [&] {
        // "none" reads the plain replay file; any owned side reads the full one.
        const auto file = ladder.MatchFile(id, variant == "none" ? "replay" : "replay-full", visitor.user);
        // A refused file becomes a page with the ladder's status code and reason.
        if (!file.status.Ok()) return MakeRendered(ErrorMain(file.status.code, file.status.reason), file.status.code);
        std::string error;
        auto html = ViewerPageOf(file.bytes, scratch, error);
        if (!html) return MakeRendered(ErrorMain(500, "the replay cannot be read: " + error), 500);
        return MakeRendered(std::move(*html));
    });
    // A failure is not kept: the match may have its replay next time.
    if (page->status != 200) {
        const auto again = MakeRendered(page->body, page->status);
        return Send(request, *again, ViewerPolicy());
    }
    return Send(request, *page, ViewerPolicy());
}

SResponse CPages::Log(const SVisitor& visitor, int64_t id, const std::string& side) {
    const std::string path = "/matches/" + std::to_string(id) + "/logs/" + side;
    // Anonymous visitors are sent to log in and then come back here. The path is built from a
    // checked id and side, so SafeNext accepts it.
    if (!visitor.user) return Redirect("/login?next=" + path);
    // The ladder decides, given the user, whether this log may be read, and its status becomes the
    // page's status.
    const auto file = ladder.MatchFile(id, "log-" + side, visitor.user);
    if (!file.status.Ok())
        return Html(file.status.code, Frame({std::to_string(file.status.code), "error"}, visitor,
                                            ErrorMain(file.status.code, file.status.reason)));
    const auto match = ladder.MatchJson(id, visitor.user);
    // The bot name is empty when the match JSON is not returned.
    const std::string bot = match ? json::parse(*match).value(side, json::object()).value("bot", "") : "";
    return Html(200, Frame({"Log of " + bot, "log"}, visitor, LogMain(id, side, bot, file.bytes)));
}

SResponse CPages::Upload(const SVisitor& visitor) {
    // Anonymous visitors are sent to log in first.
    if (!visitor.user) return Redirect("/login?next=/upload");
    const SSettings& settings = ladder.Settings();
    return Html(200, Frame({"Upload", "upload", {"upload.js"}}, visitor,
                           UploadMain(visitor.csrf, ladder.Bots(visitor.user->id), settings.uploadLimit,
                                      settings.uploadsPerHour)));
}

SResponse CPages::LoginForm(const std::string& next, const std::string& message, int status) {
    // The form's token is also in a cookie of its own: a form posted from another site
    // carries neither (SameSite=Strict), so nobody can log a visitor in as someone else.
    const std::string nonce = RandomHex(16);
    // The form is framed with an empty visitor.
    SResponse response = Html(status, Frame({"Log in", "login"}, {}, LoginMain(nonce, next, message)));
    // Path=/login limits the nonce cookie to the login page, and Max-Age=3600 keeps it for an
    // hour.
    response.headers.emplace_back("Set-Cookie", std::string(loginCookie) + "=" + nonce +
                                                    "; Path=/login; HttpOnly; SameSite=Strict; Max-Age=3600");
    return response;
}

SResponse CPages::Login(const SRequest& request) {
    const auto form = ParseForm(request.body);
    // An unreadable body gets the form again with 400, and next reset to "/".
    if (!form) return LoginForm("/", "The form could not be read.", 400);
    auto field = [&](const char* name) {
        const auto found = form->find(name);
        return found == form->end() ? std::string() : found->second;
    };
    const std::string next = SafeNext(field("next"));
    const std::string nonce = request.Cookie(loginCookie);
    // The nonce must be present and equal the form's csrf field; the two are compared in constant
    // time.
    if (nonce.empty() || !ConstantTimeEqual(nonce, field("csrf")))
        return LoginForm(next, "The form had expired or came from elsewhere; log in again.", 403);
    const auto session = ladder.OpenSession(field("token"));
    // An unknown token shows the form again with 401, keeping next.
    if (!session) return LoginForm(next, "That token is not a valid user token.", 401);
    SResponse response = Redirect(next);
    // The session cookie lasts 604800 s, which is 7 days, and the next header deletes the used
    // login nonce.
    response.headers.emplace_back("Set-Cookie", SessionCookie(session->first, 604800));
    response.headers.emplace_back("Set-Cookie",
                                  std::string(loginCookie) + "=; Path=/login; HttpOnly; SameSite=Strict; Max-Age=0");
    return response;
}

namespace {

// The user of a form posted through a session: the form's CSRF token must be the session's.
std::optional<SPrincipal> FormUser(const SCaller& caller, const std::map<std::string, std::string>& form) {
    // Only a caller who came with a session cookie and has a session user can pass.
    if (!caller.bySession || !caller.sessionUser) return std::nullopt;
    const auto csrf = form.find("csrf");
    // A csrf field that is missing, or that differs from the session's, refuses the form.
    if (csrf == form.end() || !ConstantTimeEqual(csrf->second, caller.csrf)) return std::nullopt;
    return caller.sessionUser;
}

}  // namespace

SResponse CPages::Logout(const SRequest& request, const SCaller& caller) {
    const auto form = ParseForm(request.body);
    // Without a readable form and a matching CSRF value, the session stays open.
    if (!form || !FormUser(caller, *form))
        return Html(403,
                    Frame({"403", "error"}, {}, ErrorMain(403, "logging out needs the page's form (its CSRF token)")));
    // Closes the session named by the cookie, then expires the cookie on the client.
    ladder.CloseSession(request.Cookie(CApi::sessionCookie));
    SResponse response = Redirect("/");
    response.headers.emplace_back("Set-Cookie", SessionCookie("", 0));
    return response;
}

SResponse CPages::Admin(const SVisitor& visitor) {
    if (!visitor.user) return Redirect("/login?next=/admin");
    // Logged-in users who are not admins get 403 instead of a login redirect.
    if (!visitor.user->admin) return Html(403, Frame({"403", "error"}, visitor, ErrorMain(403, "admins only")));
    return Html(200, Frame({"Admin", "admin"}, visitor,
                           AdminMain(visitor.csrf, json::parse(ladder.UsersJson()), json::parse(ladder.WorkersJson()),
                                     json::parse(*ladder.QueueJson()), ladder.Bots(), ladder.Now())));
}

// Checks run in this order: form and CSRF (403), admin (403), name (400), suspended value (400),
// then the ladder's own status. Success redirects to /admin.
SResponse CPages::Suspend(const SRequest& request, const SCaller& caller, const std::string& what,
                          const std::string& name) {
    const auto form = ParseForm(request.body);
    const auto user = form ? FormUser(caller, *form) : std::nullopt;
    if (!user)
        return Html(403,
                    Frame({"403", "error"}, {}, ErrorMain(403, "a change needs the page's form (its CSRF token)")));
    // The visitor for error pages is built from the form's user, because Handle fills visitor.user
    // only for GET and HEAD.
    SVisitor visitor{user, caller.csrf, request.path};
    if (!user->admin) return Html(403, Frame({"403", "error"}, visitor, ErrorMain(403, "admins only")));
    if (!IsValidName(name))
        return Html(400, Frame({"400", "error"}, visitor, ErrorMain(400, "a name is 1 to 32 of A-Z a-z 0-9 _ -")));
    const auto suspended = form->find("suspended");
    if (suspended == form->end() || (suspended->second != "1" && suspended->second != "0"))
        return Html(400, Frame({"400", "error"}, visitor, ErrorMain(400, "suspended is 1 or 0")));
    // Routing lets only "bots" or "users" through, so anything other than "bots" is a user. "1"
    // suspends and "0" lifts the suspension.
    const SStatus status = what == "bots" ? ladder.SuspendBot(name, suspended->second == "1")
                                          : ladder.SuspendUser(name, suspended->second == "1");
    if (!status.Ok())
        return Html(status.code, Frame({"Admin", "error"}, visitor, ErrorMain(status.code, status.reason)));
    return Redirect("/admin");
}

SResponse CPages::Static(const SRequest& request, const std::string& name) {
    const auto& files = StaticPages();
    const auto found = files.find(name);
    // Unknown names get a framed 404.
    if (found == files.end()) return Html(404, Frame({"404", "error"}, {}, ErrorMain(404, "no such file")));
    // ETag, gzip and 304 handling work as for any cached page. 31536000 s is 365 days.
    SResponse response = Send(request, *found->second.second);
    // Addresses carry the content's hash: a changed file is a new address.
    response.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    return response;
}

}  // namespace VK::Ladder::Web
