// Rendered pages kept between changes of the ladder: the pages anyone may see are made once
// per change (a settled match, a refit, a suspension: the ladder's generation), not once per
// request, and sent from memory (gzipped once) while a fresh copy is being made. Bounded in
// bytes; the least recently used go first.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VK::Ladder::Web {

struct SRendered {
    std::string body;
    std::string gzip;  // empty when zlib failed
    std::string etag;
    std::string contentType = "text/html; charset=utf-8";
    int status = 200;
};

// Makes a rendered entry of a body: its gzip and its ETag.
std::shared_ptr<const SRendered> MakeRendered(std::string body, int status = 200,
                                              std::string contentType = "text/html; charset=utf-8");

class CPageCache {
public:
    using FRender = std::function<std::shared_ptr<const SRendered>()>;

    explicit CPageCache(size_t budgetBytes) : budget(budgetBytes) {}

    // The entry of `key`: kept while it was made at `generation`, or less than `minAge`
    // seconds ago (a bound on how often one page is remade), and never kept past `maxAge`.
    // Otherwise one caller remakes it while the others get the old one.
    std::shared_ptr<const SRendered> Get(const std::string& key, uint64_t generation, double minAge, double maxAge,
                                         const FRender& render);

private:
    struct SEntry {
        std::shared_ptr<const SRendered> page;
        uint64_t generation = 0;
        double made = 0;
        uint64_t used = 0;
        bool remaking = false;
    };
    void Trim();

    std::mutex lock;
    std::map<std::string, SEntry> entries;
    size_t budget, bytes = 0;
    uint64_t uses = 0;
};

}  // namespace VK::Ladder::Web
