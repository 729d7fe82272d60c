// The frame every page shares: head, navigation and the visitor's log-out form.
#include <map>

#include "Crypto.h"
#include "Html.h"
#include "Render.h"
#include "StaticFiles.h"

namespace VK::Ladder::Web {

// Each static file gets a tag of the first 16 hex digits of its SHA-256, computed once on the
// first call into a function-local static; a changed file thus gets a new URL, and a name with no
// static file is linked without a query.
std::string StaticUrl(const std::string& name) {
    static const std::map<std::string, std::string> versions = [] {
        std::map<std::string, std::string> made;
        for (const SStaticFile& file : StaticFiles())
            made[std::string(file.name)] = Sha256Hex(file.bytes).substr(0, 16);
        return made;
    }();
    const auto found = versions.find(name);
    return "/static/" + name + (found == versions.end() ? "" : "?v=" + found->second);
}

// Wraps a page body in the shared head and navigation; the visitor's path rides in the login
// link's next parameter so logging in can come back to it.
std::string Frame(const SFrame& frame, const SVisitor& visitor, const std::string& main) {
    std::string page =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        Escape(frame.title) + " · Varnok ladder</title>\n<link rel=\"stylesheet\" href=\"" + StaticUrl("style.css") +
        "\">\n";
    // Each script loads deferred, with the same version query as the stylesheet.
    for (const std::string& script : frame.scripts)
        page += "<script src=\"" + StaticUrl(script) + "\" defer></script>\n";
    page += "</head>\n<body data-page=\"" + Escape(frame.page) +
            "\">\n<header>\n<a class=\"home\" href=\"/\">Varnok ladder</a>\n<nav>\n<a href=\"/\">Ladder</a>\n<a "
            "href=\"/upload\">Upload</a>\n";
    // A logged-in visitor sees the Admin link only when admin, then their name and a log-out form
    // that posts the csrf value; others get the login link.
    if (visitor.user) {
        if (visitor.user->admin) page += "<a href=\"/admin\">Admin</a>\n";
        page += "<span class=\"who\">" + Escape(visitor.user->name) +
                "</span>\n<form method=\"post\" action=\"/logout\" class=\"inline\"><input type=\"hidden\" "
                "name=\"csrf\" value=\"" +
                Escape(visitor.csrf) + "\"><button type=\"submit\">Log out</button></form>\n";
    } else {
        page += "<a href=\"/login?next=" + UrlEncode(visitor.path) + "\">Log in</a>\n";
    }
    page += "</nav>\n</header>\n<main id=\"main\"";
    // Only a positive liveSeconds adds the data-live and data-etag attributes to main; zero or
    // less leaves both out.
    if (frame.liveSeconds > 0)
        page += " data-live=\"" + std::to_string(frame.liveSeconds) + "\" data-etag=\"" + Escape(frame.etag) + "\"";
    page += ">\n" + main + "</main>\n</body>\n</html>\n";
    return page;
}

// The status number as the heading, the escaped message, and a link back to the ladder.
std::string ErrorMain(int status, const std::string& message) {
    return "<h1>" + std::to_string(status) + "</h1>\n<p class=\"error\">" + Escape(message) +
           "</p>\n<p><a href=\"/\">The ladder</a></p>\n";
}

}  // namespace VK::Ladder::Web
