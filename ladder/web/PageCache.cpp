/*
 * Holds rendered pages per key, each with the generation and steady-clock time it was made, a use
 * counter and a remaking flag, all behind one mutex. MakeRendered builds a page with its quoted
 * ETag, the first 32 hex digits of the body's SHA-256, and with its gzip when compression
 * succeeds. Get serves a fresh or in-progress entry, or else renders outside the lock and stores
 * the result. Trim then evicts the least recently used entries until the byte budget holds.
 */
#include "PageCache.h"

#include <chrono>

#include "Crypto.h"
#include "Gzip.h"

namespace VK::Ladder::Web {

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A size estimate: both bodies plus 256 bytes for the rest of the entry.
size_t SizeOf(const SRendered& page) { return page.body.size() + page.gzip.size() + 256; }

}  // namespace

std::shared_ptr<const SRendered> MakeRendered(std::string body, int status, std::string contentType) {
    auto page = std::make_shared<SRendered>();
    page->etag = "\"" + Sha256Hex(body).substr(0, 32) + "\"";
    if (auto packed = Gzip(body)) page->gzip = std::move(*packed);
    page->body = std::move(body);
    page->contentType = std::move(contentType);
    page->status = status;
    return page;
}

std::shared_ptr<const SRendered> CPageCache::Get(const std::string& key, uint64_t generation, double minAge,
                                                 double maxAge, const FRender& render) {
    const double now = SteadySeconds();
    std::shared_ptr<const SRendered> stale;
    {
        std::lock_guard hold(lock);
        const auto found = entries.find(key);
        if (found != entries.end()) {
            SEntry& entry = found->second;
            entry.used = ++uses;
            const double age = now - entry.made;
            // An entry is fresh when it is younger than maxAge and either of the same generation
            // or younger than minAge. With minAge 1, an entry 0.4 s old is still served after the
            // generation has moved on.
            if (age < maxAge && (entry.generation == generation || age < minAge)) return entry.page;
            // Another caller is already rendering this key, so this one gets the stale page
            // instead of waiting.
            if (entry.remaking) return entry.page;
            entry.remaking = true;
            stale = entry.page;
        }
    }
    std::shared_ptr<const SRendered> page;
    try {
        page = render();
    } catch (...) {
        std::lock_guard hold(lock);
        if (const auto found = entries.find(key); found != entries.end()) found->second.remaking = false;
        throw;
    }
    std::lock_guard hold(lock);
    // When there was no entry before, concurrent callers each render, and the last one to finish
    // is stored.
    SEntry& entry = entries[key];
    if (entry.page) bytes -= SizeOf(*entry.page);
    entry = {page, generation, now, ++uses, false};
    bytes += SizeOf(*page);
    Trim();
    return page;
}

void CPageCache::Trim() {
    // At least one entry is always kept, and an entry being remade is never evicted, so the cache
    // can stay over budget.
    while (bytes > budget && entries.size() > 1) {
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (!it->second.remaking && (oldest == entries.end() || it->second.used < oldest->second.used)) oldest = it;
        if (oldest == entries.end()) return;
        bytes -= SizeOf(*oldest->second.page);
        entries.erase(oldest);
    }
}

}  // namespace VK::Ladder::Web
