// The pages' own style and scripts (ladder/web/static/), compiled into the program by
// ladder/web/embed.cmake: nothing is read from disk at run time.
#pragma once

#include <string_view>
#include <vector>

namespace VK::Ladder::Web {

struct SStaticFile {
    std::string_view name;  // style.css, live.js, ...
    std::string_view bytes;
};

const std::vector<SStaticFile>& StaticFiles();

}  // namespace VK::Ladder::Web
