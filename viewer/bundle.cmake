# Makes a one-file page of viewer/, its style and code inlined:
#   PAGE viewer (the default): the web viewer, index.html with style.css and the modules of
#     src/, joined in the order below with their import lines and `export` words dropped,
#     which is all they need to share one module scope;
#   PAGE report: the tournament's report page, report/index.html with report/style.css and
#     report/report.js.
#   cmake -DVIEWER_DIR=viewer -DHTML_OUT=page.html [-DPAGE=report] [-DCPP_OUT=Page.cpp] -P viewer/bundle.cmake
# CPP_OUT also writes the page as a byte array: for varnok-replay, for varnok-tournament.
cmake_minimum_required(VERSION 3.25)

if(NOT PAGE)
    set(PAGE viewer)
endif()
if(PAGE STREQUAL "viewer")
    set(page_dir ${VIEWER_DIR})
    set(code_dir ${VIEWER_DIR}/src)
    set(modules match.js replayRecords.js replayExport.js replayFile.js timeline.js mapView.js botPanel.js logView.js main.js)
    set(script_tag "<script type=\"module\" src=\"src/main.js\"></script>")
    set(inline_tag "<script type=\"module\">")
    # The program writes its data between these two tags.
    set(data_slot "<script type=\"application/json\" id=\"varnok-match\"></script>")
    set(array VK::Replay viewerPage "the one-file viewer page")
elseif(PAGE STREQUAL "report")
    set(page_dir ${VIEWER_DIR}/report)
    set(code_dir ${VIEWER_DIR}/report)
    set(modules report.js)
    set(script_tag "<script src=\"report.js\"></script>")
    set(inline_tag "<script>")
    set(data_slot "<script type=\"application/json\" id=\"varnok-report\"></script>")
    set(array VK::Tournament reportPage "the tournament's report page")
else()
    message(FATAL_ERROR "no page ${PAGE}: viewer or report")
endif()

file(GLOB present RELATIVE ${code_dir} ${code_dir}/*.js)
foreach(file IN LISTS present)
    if(NOT file IN_LIST modules)
        message(FATAL_ERROR "${code_dir}/${file} is not in the module list of viewer/bundle.cmake")
    endif()
endforeach()

set(script "")
foreach(module IN LISTS modules)
    file(READ ${code_dir}/${module} text)
    if(PAGE STREQUAL "viewer")
        set(text "\n${text}")
        string(REGEX REPLACE "\nimport [^\n]*" "\n" text "${text}")
        string(REPLACE "\nexport " "\n" text "${text}")
        string(APPEND script "// ${module}${text}")
    else()
        string(APPEND script "${text}")
    endif()
endforeach()

# Inline, these would end the script early or change how the parser reads it.
string(TOLOWER "${script}" lowered)
foreach(bad "</script" "<!--")
    string(FIND "${lowered}" "${bad}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "the code of the ${PAGE} page contains \"${bad}\", which cannot be inlined in a page")
    endif()
endforeach()

file(READ ${page_dir}/index.html page)
file(READ ${page_dir}/style.css style)
function(replace_once from to)
    string(FIND "${page}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${page_dir}/index.html lacks ${from}")
    endif()
    string(REPLACE "${from}" "${to}" page "${page}")
    set(page "${page}" PARENT_SCOPE)
endfunction()
replace_once("${data_slot}" "${data_slot}")
replace_once("<link rel=\"stylesheet\" href=\"style.css\">" "<style>\n${style}</style>")
replace_once("${script_tag}" "${inline_tag}\n${script}</script>")
if(PAGE STREQUAL "viewer")
    string(REGEX REPLACE "<p id=\"message\" role=\"alert\">[^<]*</p>"
        "<p id=\"message\" role=\"alert\">Starting the viewer…</p>" page "${page}")
endif()
file(WRITE ${HTML_OUT} "${page}")

if(CPP_OUT)
    list(GET array 0 namespace)
    list(GET array 1 name)
    list(GET array 2 what)
    file(READ ${HTML_OUT} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(WRITE ${CPP_OUT}
        "// Made by viewer/bundle.cmake from viewer/: ${what}.\n"
        "#include <cstddef>\n\n"
        "namespace ${namespace} {\n"
        "extern const unsigned char ${name}[] = {${bytes}0x00};\n"
        "extern const std::size_t ${name}Size = sizeof(${name}) - 1;\n"
        "}\n")
endif()
