# Makes the one-file viewer: index.html with style.css and the modules of src/ inlined.
# The modules are joined in the order below with their import lines and `export` words
# dropped, which is all they need to share one module scope.
#   cmake -DVIEWER_DIR=viewer -DHTML_OUT=viewer.html [-DCPP_OUT=ViewerPage.cpp] -P viewer/bundle.cmake
# CPP_OUT also writes the page as a byte array for varnok-replay.
cmake_minimum_required(VERSION 3.25)

set(modules match.js replayRecords.js replayExport.js replayFile.js timeline.js mapView.js botPanel.js logView.js main.js)

file(GLOB present RELATIVE ${VIEWER_DIR}/src ${VIEWER_DIR}/src/*.js)
foreach(file IN LISTS present)
    if(NOT file IN_LIST modules)
        message(FATAL_ERROR "viewer/src/${file} is not in the module list of viewer/bundle.cmake")
    endif()
endforeach()

set(script "")
foreach(module IN LISTS modules)
    file(READ ${VIEWER_DIR}/src/${module} text)
    set(text "\n${text}")
    string(REGEX REPLACE "\nimport [^\n]*" "\n" text "${text}")
    string(REPLACE "\nexport " "\n" text "${text}")
    string(APPEND script "// ${module}${text}")
endforeach()

# Inline, these would end the script early or change how the parser reads it.
string(TOLOWER "${script}" lowered)
foreach(bad "</script" "<!--")
    string(FIND "${lowered}" "${bad}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the viewer's code contains \"${bad}\", which cannot be inlined in a page")
    endif()
endforeach()

file(READ ${VIEWER_DIR}/index.html page)
file(READ ${VIEWER_DIR}/style.css style)
function(replace_once from to)
    string(FIND "${page}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "viewer/index.html lacks ${from}")
    endif()
    string(REPLACE "${from}" "${to}" page "${page}")
    set(page "${page}" PARENT_SCOPE)
endfunction()
# varnok-replay writes the match between these two tags.
replace_once("<script type=\"application/json\" id=\"varnok-match\"></script>"
    "<script type=\"application/json\" id=\"varnok-match\"></script>")
replace_once("<link rel=\"stylesheet\" href=\"style.css\">" "<style>\n${style}</style>")
replace_once("<script type=\"module\" src=\"src/main.js\"></script>" "<script type=\"module\">\n${script}</script>")
string(REGEX REPLACE "<p id=\"message\" role=\"alert\">[^<]*</p>"
    "<p id=\"message\" role=\"alert\">Starting the viewer…</p>" page "${page}")
file(WRITE ${HTML_OUT} "${page}")

if(CPP_OUT)
    file(READ ${HTML_OUT} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(WRITE ${CPP_OUT}
        "// Made by viewer/bundle.cmake from viewer/: the one-file viewer page.\n"
        "#include <cstddef>\n\n"
        "namespace VK::Replay {\n"
        "extern const unsigned char viewerPage[] = {${bytes}0x00};\n"
        "extern const std::size_t viewerPageSize = sizeof(viewerPage) - 1;\n"
        "}\n")
endif()
