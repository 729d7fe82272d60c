// The web pages of varnok-ladder serve: every path outside /api/ comes here through the
// API's page hook. Routes a request to its page, keeps the pages anyone may see in a cache
// per change of the ladder, checks the CSRF token of every form, and puts the security
// headers (a Content-Security-Policy without inline scripts, no framing) on every answer.
// Pages: / (the ladder), /ladder.csv, /bots/NAME, /matches/ID, /matches/ID/viewer,
// /matches/ID/logs/SIDE, /upload, /login, /logout, /admin, /static/FILE.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "Api.h"
#include "PageCache.h"

namespace VK::Ladder::Web {

struct SVisitor;

class CPages {
public:
    // `scratch`: a folder for the replay reader's files.
    CPages(CLadder& ladder, std::filesystem::path scratch);
    ~CPages();
    CPages(const CPages&) = delete;
    CPages& operator=(const CPages&) = delete;

    std::optional<SResponse> Handle(const SRequest& request, const SCaller& caller);

    // How often the live pages fetch their main part again, in seconds.
    static constexpr int liveSeconds = 3;
    static constexpr const char* loginCookie = "varnok_login";

private:
    SResponse Ladder(const SRequest& request, const SVisitor& visitor);
    SResponse Csv(const SRequest& request);
    SResponse Bot(const SRequest& request, const SVisitor& visitor, const std::string& name);
    SResponse Match(const SRequest& request, const SVisitor& visitor, int64_t id);
    SResponse Viewer(const SRequest& request, const SVisitor& visitor, int64_t id);
    SResponse Log(const SVisitor& visitor, int64_t id, const std::string& side);
    SResponse Upload(const SVisitor& visitor);
    SResponse LoginForm(const std::string& next, const std::string& message, int status);
    SResponse Login(const SRequest& request);
    SResponse Logout(const SRequest& request, const SCaller& caller);
    SResponse Admin(const SVisitor& visitor);
    SResponse Suspend(const SRequest& request, const SCaller& caller, const std::string& what, const std::string& name);
    SResponse Static(const SRequest& request, const std::string& name);
    // A page whose main part may be cached: the whole page for anonymous visitors, the main
    // part alone for the live fetches (?part=main), framed anew for a logged-in visitor.
    SResponse Live(const SRequest& request, const SVisitor& visitor, const std::string& key, double minAge,
                   const std::string& title, const std::string& page, const CPageCache::FRender& renderMain);

    CLadder& ladder;
    std::filesystem::path scratch;
    CPageCache cache{32 << 20};
    CPageCache viewers{96 << 20};
    // Moves on whenever the ladder's answer is remade (a settled match, a refit, a
    // suspension): what the cached pages are checked against.
    std::atomic<uint64_t> generation{1};
    std::mutex csvLock;
    std::shared_ptr<const std::string> csvSource;
    std::shared_ptr<const SRendered> csvPage;
    std::mutex watchLock;
    std::condition_variable watchStop;
    bool stopping = false;
    std::thread watcher;
};

}  // namespace VK::Ladder::Web
