#include "FuzzFile.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace VK::Fuzz {

const std::string& WriteInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/varnok-fuzz-" + std::to_string(getpid()) + ".cfg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

}  // namespace VK::Fuzz
