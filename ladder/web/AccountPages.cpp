// The pages of a logged-in user and of admins: log in, upload (followed live by upload.js),
// and the admin's users, workers, queue and bots with their suspend forms.
#include "Html.h"
#include "Render.h"

namespace VK::Ladder::Web {

namespace {

// Every state-changing form carries the visitor's csrf value in a hidden field named csrf, escaped
// like any other attribute value.
std::string CsrfField(const std::string& csrf) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(csrf) + "\">";
}

// Posts to /admin/<what>/<name>/suspend with the state to switch to, the opposite of the current
// one: a suspended row sends suspended=0 and shows Resume, an active row sends 1 and shows
// Suspend. The name is percent-encoded so it stays one path segment.
std::string SuspendForm(const std::string& csrf, const std::string& what, const std::string& name, bool suspended) {
    return "<form method=\"post\" action=\"/admin/" + what + "/" + UrlEncode(name) + "/suspend\" class=\"inline\">" +
           CsrfField(csrf) + "<input type=\"hidden\" name=\"suspended\" value=\"" + (suspended ? "0" : "1") +
           "\"><button type=\"submit\">" + (suspended ? "Resume" : "Suspend") + "</button></form>";
}

}  // namespace

// The message, when not empty, is shown above the form as an alert; next travels as a hidden field
// so the login post knows where to return. The token field is a password input capped at 128
// characters.
std::string LoginMain(const std::string& csrf, const std::string& next, const std::string& message) {
    std::string html = "<h1>Log in</h1>\n";
    if (!message.empty()) html += "<p class=\"error\" role=\"alert\">" + Escape(message) + "</p>\n";
    html +=
        "<form method=\"post\" action=\"/login\" class=\"login\">" + CsrfField(csrf) +
        "<input type=\"hidden\" name=\"next\" value=\"" + Escape(next) +
        "\"><label>Your token <input type=\"password\" name=\"token\" autocomplete=\"current-password\" "
        "required maxlength=\"128\"></label> <button type=\"submit\">Log in</button></form>\n"
        "<p class=\"note\">The token is the line <code>varnok-ladder user add</code> printed for you. The page keeps "
        "a session cookie for a week; logging out ends it.</p>\n";
    return html;
}

// The name pattern caps bot names at 32 letters, digits, underscores or hyphens; perHour picks
// singular or plural, so 1 gives "1 new version" and 3 gives "3 new versions". The form has no
// method or action, and the progress section with its state, reason, links, replay and log
// elements is written empty and hidden; nothing in this function fills them. The replay frame may
// run scripts but, without allow-same-origin, stays in an opaque origin.
std::string UploadMain(const std::string& csrf, const std::vector<SBotRow>& bots, int64_t sizeLimit, int perHour) {
    std::string html =
        "<h1>Upload a bot</h1>\n<form id=\"upload\" class=\"upload\">" + CsrfField(csrf) +
        "<label>Bot name <input name=\"bot\" required pattern=\"[A-Za-z0-9_\\-]{1,32}\" maxlength=\"32\" "
        "list=\"my-bots\" autocomplete=\"off\"></label>\n<label>File (.so or .py) <input name=\"file\" type=\"file\" "
        "accept=\".so,.py\" required></label>\n<button type=\"submit\">Upload</button></form>\n<p class=\"note\">At "
        "most " +
        std::to_string(sizeLimit) + " bytes; " + std::to_string(perHour) +
        (perHour == 1 ? " new version" : " new versions") +
        " an hour. A new version plays a short qualification match against the starter bot; this "
        "page follows it.</p>\n<section id=\"progress\" hidden><h2>Qualification</h2><p id=\"state\" "
        "role=\"status\"></p><p id=\"reason\" class=\"error\" hidden></p><p id=\"links\"></p>"
        "<iframe id=\"replay\" class=\"viewer\" sandbox=\"allow-scripts\" title=\"The qualification in the web "
        "viewer\" hidden></iframe><h3 id=\"log-title\" hidden>The bot's log</h3><pre id=\"log\" class=\"log\" "
        "hidden></pre></section>\n";
    // The datalist offers the user's own bot names as suggestions for the name field, through its
    // my-bots id; it is written even when empty so the list attribute always resolves.
    html += "<datalist id=\"my-bots\">";
    for (const SBotRow& bot : bots) html += "<option value=\"" + Escape(bot.name) + "\">";
    html += "</datalist>\n<h2>Your bots</h2>\n";
    // With no bots the page ends after the heading with a note, so the list element is never
    // opened.
    if (bots.empty()) return html + "<p class=\"note\">None yet: the first upload of a name makes the bot yours.</p>\n";
    html += "<ul class=\"my-bots\">\n";
    // Each line reads like "v3 active, 4 versions, newest rejected"; a single version drops the s,
    // and an empty latestStatus leaves its clause out.
    for (const SBotRow& bot : bots)
        html += "<li><a href=\"/bots/" + UrlEncode(bot.name) + "\">" + Escape(bot.name) + "</a> " +
                (bot.active ? "v" + std::to_string(*bot.active) + " active" : "no active version") + ", " +
                std::to_string(bot.versions) + " version" + (bot.versions == 1 ? "" : "s") +
                (bot.latestStatus.empty() ? "" : ", newest " + Escape(bot.latestStatus)) +
                (bot.suspended ? " <span class=\"mark suspended\">suspended</span>" : "") + "</li>\n";
    return html + "</ul>\n";
}

// Reads the arrays under the keys workers, matches and users; a missing key gives an empty table
// rather than an error. now is subtracted from the timestamps directly, so ages and remaining
// lease times come out in the same units, shown as seconds.
std::string AdminMain(const std::string& csrf, const json& users, const json& workers, const json& queue,
                      const std::vector<SBotRow>& bots, double now) {
    std::string html =
        "<h1>Admin</h1>\n<h2>Workers</h2>\n<table class=\"workers\">\n<thead><tr><th>Worker</th>"
        "<th>Last contact</th><th></th></tr></thead>\n<tbody>\n";
    // Last contact shows the time and the age, e.g. lastSeen 940 with now 1000 gives "(60 s ago)";
    // a lastSeen that is not a number reads "never". The worker named "(local)" is labelled as
    // inside the server before revocation is even looked at.
    for (const json& w : workers.value("workers", json::array())) {
        const json& seen = w.value("lastSeen", json());
        html += "<tr><td>" + Escape(w.value("name", "")) + "</td><td>" +
                (seen.is_number()
                     ? FormatTime(seen.get<double>()) + " (" + FormatNumber(now - seen.get<double>(), 0) + " s ago)"
                     : std::string("never")) +
                "</td><td>" +
                (w.value("name", "") == "(local)" ? "inside the server"
                 : w.value("revoked", false)      ? "revoked"
                                                  : "") +
                "</td></tr>\n";
    }
    html += "</tbody>\n</table>\n<h2>Queue</h2>\n";
    const json matches = queue.value("matches", json::array());
    // An empty queue gets a note instead of an empty table.
    if (matches.empty()) html += "<p class=\"note\">Nothing waits or is in play.</p>\n";
    else {
        html +=
            "<table class=\"queue\">\n<thead><tr><th>Match</th><th>Kind</th><th>Status</th><th>Blue</th>"
            "<th>Red</th><th>Worker</th><th>Lease ends</th><th>Attempts</th></tr></thead>\n<tbody>\n";
        for (const json& m : matches) {
            const json& worker = m.value("worker", json());
            const json& lease = m.value("leaseExpires", json());
            // The id is written with dump, so a numeric id appears as its digits. The lease column
            // is the time left, leaseExpires minus now, e.g. 1030 and 1000 give "30 s", and goes
            // negative once the lease has run out; no worker or no lease shows a dash.
            html += "<tr><td><a href=\"/matches/" + m.value("id", json()).dump() + "\">" +
                    m.value("id", json()).dump() + "</a></td><td>" + Escape(m.value("kind", "")) + "</td><td>" +
                    Escape(m.value("status", "")) + "</td><td>" + Escape(m.value("blue", "")) + "</td><td>" +
                    Escape(m.value("red", "")) + "</td><td>" +
                    (worker.is_string() ? Escape(worker.get<std::string>()) : "–") + "</td><td>" +
                    (lease.is_number() ? FormatNumber(lease.get<double>() - now, 0) + " s" : "–") + "</td><td>" +
                    std::to_string(m.value("attempts", 0)) + "</td></tr>\n";
        }
        html += "</tbody>\n</table>\n";
    }
    html +=
        "<h2>Users</h2>\n<table class=\"users\">\n<thead><tr><th>User</th><th>Admin</th><th>Tokens</th><th>"
        "</th></tr></thead>\n<tbody>\n";
    // Each user row ends with a suspend form whose button reflects the user's current state.
    for (const json& u : users.value("users", json::array())) {
        const std::string name = u.value("name", "");
        const bool suspended = u.value("suspended", false);
        html += "<tr><td>" + Escape(name) + (suspended ? " <span class=\"mark suspended\">suspended</span>" : "") +
                "</td><td>" + (u.value("admin", false) ? "admin" : "") + "</td><td class=\"number\">" +
                std::to_string(u.value("tokens", 0)) + "</td><td>" + SuspendForm(csrf, "users", name, suspended) +
                "</td></tr>\n";
    }
    html +=
        "</tbody>\n</table>\n<h2>Bots</h2>\n<table class=\"bots\">\n<thead><tr><th>Bot</th><th>Owner</th><th>"
        "Active</th><th>Versions</th><th></th></tr></thead>\n<tbody>\n";
    // Bots get the same form under /admin/bots, and show their active version or a dash.
    for (const SBotRow& bot : bots)
        html += "<tr><td><a href=\"/bots/" + UrlEncode(bot.name) + "\">" + Escape(bot.name) + "</a>" +
                (bot.suspended ? " <span class=\"mark suspended\">suspended</span>" : "") + "</td><td>" +
                Escape(bot.owner) + "</td><td>" + (bot.active ? "v" + std::to_string(*bot.active) : "–") +
                "</td><td class=\"number\">" + std::to_string(bot.versions) + "</td><td>" +
                SuspendForm(csrf, "bots", bot.name, bot.suspended) + "</td></tr>\n";
    return html + "</tbody>\n</table>\n";
}

}  // namespace VK::Ladder::Web
