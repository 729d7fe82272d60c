// A fresh working directory for one test, removed afterwards: the engine reads its data
// files relative to the working directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tuk::testing {

class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tuk-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~TempDirectory() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }

    void Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }

    std::filesystem::path path;

private:
    std::filesystem::path previous;
};

// A 2 x 2 uncompressed true-colour TGA.
inline std::string TinyTga() {
    std::string bytes(18, '\0');
    bytes[2] = 2;                     // uncompressed true colour
    bytes[12] = 2;                    // width
    bytes[14] = 2;                    // height
    bytes[16] = 24;                   // bits per pixel
    bytes += std::string(2 * 2 * 3, '\x7F');
    return bytes;
}

}  // namespace tuk::testing
