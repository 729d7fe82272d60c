/*
 * Builds two things for the replay viewer: a Content-Security-Policy made from hashes of the
 * viewer page's own inline script and style, computed once on first use, and the viewer page for
 * one replay. The replay reader loads from a path, so a replay's bytes are first written to a
 * randomly named scratch file. They are then loaded, exported as JSON and inlined into the
 * viewer's HTML, and the file is removed whether the load succeeds or not.
 */
#include "ViewerFrame.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Crypto.h"
#include "ExportJson.h"
#include "LoadedReplay.h"
#include "replay/ViewerHtml.h"

namespace VK::Ladder::Web {

namespace fs = std::filesystem;

namespace {

// Returns the SHA-256 digest in Base64, the form CSP hash sources take; 32 digest bytes encode to
// 44 characters plus a NUL, which fits the 64-byte buffer.
std::string Sha256Base64(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return reinterpret_cast<const char*>(encoded);
}

// The text between the first `open` tag and its closing tag.
std::string_view Between(std::string_view page, std::string_view open, std::string_view close) {
    const size_t start = page.find(open);
    // The page comes from Replay::ViewerPage and not from a request, so a missing tag throws
    // instead of being reported as an error.
    if (start == std::string_view::npos) throw std::logic_error("the viewer page has no " + std::string(open));
    const size_t from = start + open.size(), end = page.find(close, from);
    if (end == std::string_view::npos) throw std::logic_error("the viewer page does not close " + std::string(open));
    return page.substr(from, end - from);
}

}  // namespace

const std::string& ViewerPolicy() {
    // A function-local static is computed once, thread-safely, on the first call; the hashes cover
    // the exact bytes between the tags, so any change to that text, whitespace included, changes
    // the policy with it.
    static const std::string policy = [] {
        const std::string_view page = Replay::ViewerPage();
        const std::string script = Sha256Base64(Between(page, "<script type=\"module\">", "</script>"));
        const std::string style = Sha256Base64(Between(page, "<style>", "</style>"));
        return "default-src 'none'; script-src 'sha256-" + script + "'; style-src 'sha256-" + style +
               "'; img-src data: blob:; base-uri 'none'; form-action 'none'; frame-ancestors 'self'; sandbox "
               "allow-scripts";
    }();
    return policy;
}

std::optional<std::string> ViewerPageOf(const std::string& replay, const fs::path& scratch, std::string& error) {
    std::error_code ec;
    fs::create_directories(scratch, ec);
    // A random name keeps concurrent calls from writing to the same file.
    const fs::path file = scratch / ("viewer-" + RandomHex(8) + ".vkr");
    {
        // A scratch copy for the reader, which reads files: no need to flush it.
        std::ofstream out(file, std::ios::binary);
        out.write(replay.data(), static_cast<std::streamsize>(replay.size()));
        if (!out.flush()) return fs::remove(file, ec), error = "cannot write " + file.string(), std::nullopt;
    }
    // The inner block has already closed the stream, so the reader sees the whole file; the file
    // is removed on the next line whatever LoadReplay returns.
    const SLoadedReplay loaded = LoadReplay(file.string());
    fs::remove(file, ec);
    if (!loaded.error.empty()) return error = loaded.error, std::nullopt;
    std::ostringstream exported;
    WriteExportJson(loaded, exported);
    std::ostringstream page;
    if (!Replay::WriteViewerHtml(page, exported.str())) return error = "cannot write the viewer page", std::nullopt;
    return page.str();
}

}  // namespace VK::Ladder::Web
