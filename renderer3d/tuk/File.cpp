#include "tuk/File.h"

#include <cstdio>
#include <limits>
#include <string>

namespace tuk {

namespace {

// Paths on this system are bytes; wide paths are taken as UTF-32 and written as UTF-8.
bool ToUtf8(const wchar_t* path, std::string* out) {
    for (; *path; ++path) {
        const uint32_t c = uint32_t(*path);
        if (c < 0x80) {
            out->push_back(char(c));
        } else if (c < 0x800) {
            out->push_back(char(0xC0 | (c >> 6)));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            if (c >= 0xD800 && c < 0xE000) {
                return false;
            }
            out->push_back(char(0xE0 | (c >> 12)));
            out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x110000) {
            out->push_back(char(0xF0 | (c >> 18)));
            out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(char(0x80 | (c & 0x3F)));
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

File::~File() {
    Free();
}

bool File::Load(const wchar_t* path) {
    std::string narrow;
    if (!path || !ToUtf8(path, &narrow)) {
        return false;
    }
    return Load(narrow.c_str());
}

bool File::Load(const char* path) {
    if (!path) {
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    // A directory opens but has no size; a file beyond 2 GB does not fit the size field.
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        end = std::ftell(file);
    }
    if (end < 0 || end > std::numeric_limits<int32_t>::max() ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size_t(end)]);
    const size_t read = end > 0 ? std::fread(bytes.get(), 1, size_t(end), file) : 0;
    std::fclose(file);
    if (read != size_t(end)) {
        return false;
    }
    data = std::move(bytes);
    size = int32_t(end);
    return true;
}

bool File::Free() {
    const bool had = data != nullptr;
    data.reset();
    size = 0;
    return had;
}

}  // namespace tuk
