// A temporary directory for a test, removed with everything in it at the end.
#pragma once

#include <string>

namespace VK::TestSupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path; }
    std::string operator/(const std::string& relative) const { return path + "/" + relative; }

    // Writes content to the relative path, creating parent directories.
    void Write(const std::string& relative, const std::string& content) const;
    void MakeDir(const std::string& relative) const;

private:
    std::string path;
};

// Makes a directory the working directory until the end of the scope, so that tests can
// use relative paths that no random temporary name can interfere with.
class ScopedWorkingDir {
public:
    explicit ScopedWorkingDir(const std::string& path);
    ~ScopedWorkingDir();
    ScopedWorkingDir(const ScopedWorkingDir&) = delete;
    ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

private:
    std::string previous;
};

}  // namespace VK::TestSupport
