// A match's replay in the web viewer: the viewer's own one-file page (replay/ViewerHtml.h,
// built from viewer/) with the replay's export inlined, as `varnok-replay html` writes it.
// The page runs in a sandboxed frame under a policy that allows its own inline script and
// style by their hashes and nothing else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace VK::Ladder::Web {

// The Content-Security-Policy of the viewer page: its inline script and style by SHA-256,
// no other script, no network, an opaque origin (sandbox), framed only by the ladder's pages.
const std::string& ViewerPolicy();

// The viewer page for the replay's bytes; none with `error` for bytes that are no readable
// replay. `scratch` is a folder for the replay reader's file.
std::optional<std::string> ViewerPageOf(const std::string& replay, const std::filesystem::path& scratch,
                                        std::string& error);

}  // namespace VK::Ladder::Web
