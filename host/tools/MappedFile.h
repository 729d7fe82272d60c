// VK::Tools::CMappedFile: an output file written through a shared memory mapping. What is
// written is in the operating system's hands at once, with no system call, and stays in
// the file when the process is killed. The file grows in steps (its tail past Size() holds
// zeros until Close trims it).
// Is not: a general file class; it appends, patches bytes already written, and drops a tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VK::Tools {

class CMappedFile {
public:
    CMappedFile() = default;
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    ~CMappedFile() { Close(); }

    // Creates or empties the regular file at path; false (errno set) when it cannot.
    bool Open(const std::string& path);
    // Appends; false (errno set) when the file cannot grow.
    bool Append(const void* data, size_t size);
    // Overwrites bytes already appended.
    void Patch(size_t offset, const void* data, size_t size);
    // Forgets what was appended past size (no effect when the file is shorter): the next
    // Append writes there.
    void Truncate(size_t to) { size = to < size ? to : size; }
    size_t Size() const { return size; }
    // Trims the file to what was appended and closes it; false when that failed.
    bool Close();

private:
    bool Reserve(size_t needed);

    int descriptor = -1;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

}  // namespace VK::Tools
