/*
 * Writes a whole file by way of a randomly named temporary in the same folder, so the final rename
 * replaces the target in one step. Reads a regular file back only when it fits a size limit.
 */
#include "FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Crypto.h"

namespace VK::Ladder {

namespace fs = std::filesystem;

namespace {

bool SyncFolder(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

}  // namespace

bool WriteDurably(const fs::path& file, std::string_view bytes, std::string& error) {
    const fs::path temporary = file.parent_path() / (".tmp-" + RandomHex(8));
    // O_EXCL makes open fail rather than reuse a temporary that already exists.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return error = "cannot write " + file.string() + ": " + std::strerror(errno), false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    const int writeErrno = errno;
    // fsync runs only when every byte was written, and errno is saved after each step so the
    // message names the step that failed.
    const bool whole = done == bytes.size() && fsync(fd) == 0;
    const int syncErrno = errno;
    close(fd);
    if (!whole) {
        unlink(temporary.c_str());
        return error = "cannot write " + file.string() + ": " +
                       std::strerror(done == bytes.size() ? syncErrno : writeErrno),
               false;
    }
    if (rename(temporary.c_str(), file.c_str()) != 0) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself durable; its result does not change the answer.
    SyncFolder(file.parent_path());
    return true;
}

std::optional<std::string> ReadFileBounded(const fs::path& file, size_t limit) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // fstat checks the file that is already open, so the size test and the read refer to the same
    // file; O_NOFOLLOW refuses a symbolic link.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > limit) {
        close(fd);
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    // If the file shrank after fstat, the loop ends early and the result is none.
    if (done != bytes.size()) return std::nullopt;
    return bytes;
}

}  // namespace VK::Ladder
