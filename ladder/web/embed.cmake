# Compiles the files of ladder/web/static/ into the program as byte arrays, with their names:
#   cmake -DSTATIC_DIR=ladder/web/static -DCPP_OUT=StaticFiles.cpp -P ladder/web/embed.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB names RELATIVE ${STATIC_DIR} ${STATIC_DIR}/*)
list(SORT names)
set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS names)
    if(NOT name MATCHES "^[a-z0-9-]+\\.(js|css)$")
        message(FATAL_ERROR "${STATIC_DIR}/${name}: the static files are NAME.js or NAME.css, NAME in a-z 0-9 -")
    endif()
    file(READ ${STATIC_DIR}/${name} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const unsigned char file${index}[] = {${bytes}0x00};\n")
    string(APPEND table "    {\"${name}\", {reinterpret_cast<const char*>(file${index}), sizeof(file${index}) - 1}},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${CPP_OUT}.new
    "// Made by ladder/web/embed.cmake from ladder/web/static/.\n"
    "#include \"StaticFiles.h\"\n\n"
    "namespace VK::Ladder::Web {\n"
    "namespace {\n${arrays}}  // namespace\n\n"
    "const std::vector<SStaticFile>& StaticFiles() {\n"
    "    static const std::vector<SStaticFile> files = {\n${table}    };\n"
    "    return files;\n"
    "}\n"
    "}  // namespace VK::Ladder::Web\n")
file(COPY_FILE ${CPP_OUT}.new ${CPP_OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${CPP_OUT}.new)
