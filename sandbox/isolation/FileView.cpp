#include "FileView.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Descriptors.h"
#include "Policy.h"
#include "tools/WriteAll.h"

namespace VK::Sandbox {

namespace {

std::string Absolute(const std::string& path, const std::string& workDir) {
    return path.empty() || path[0] == '/' ? path : workDir + "/" + path;
}

// Where the new root is put together before it becomes "/": a host folder that always
// exists, covered only in this mount namespace.
constexpr const char* staging = "/tmp";
// The root holds the library copy; /tmp is the bot's only writable place, and counts
// against no other limit: 64 MiB beside BotMemoryLimit.
constexpr const char* rootOptions = "size=256m,nr_inodes=4096,mode=0755";
constexpr const char* tmpOptions = "size=64m,nr_inodes=1024,mode=1777";

std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// mkdir -p of path's folders under staging (its last component too when `whole`).
bool MakeFolders(const std::string& path, bool whole) {
    std::string built = staging;
    for (size_t start = 1;;) {
        const size_t slash = path.find('/', start);
        if (slash == std::string::npos && !whole) return true;
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            built += "/" + part;
            if (mkdir(built.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// A detached copy of the host's mount at `path`, with `attributes` (recursive).
int CloneMount(const char* path, uint64_t attributes, bool recursive) {
    const int tree = open_tree(AT_FDCWD, path, OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | (recursive ? AT_RECURSIVE : 0));
    if (tree < 0) return -1;
    mount_attr attr{};
    attr.attr_set = attributes;
    if (mount_setattr(tree, "", AT_EMPTY_PATH | (recursive ? AT_RECURSIVE : 0), &attr, sizeof attr) != 0) {
        close(tree);
        return -1;
    }
    return tree;
}

struct SPlaced {
    std::string path;
    int tree = -1;          // a mount to put there, or
    std::string linkTarget; // a symbolic link to make there
    bool isFolder = true;
};

// Puts a detached mount at `path` of the staged root, making its mount point first.
bool Place(const SPlaced& entry) {
    const std::string target = std::string(staging) + entry.path;
    if (!entry.linkTarget.empty()) return MakeFolders(entry.path, false) && symlink(entry.linkTarget.c_str(), target.c_str()) == 0;
    if (!MakeFolders(entry.path, entry.isFolder)) return false;
    if (!entry.isFolder) {
        const int file = open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file < 0) return false;
        close(file);
    }
    return move_mount(entry.tree, "", AT_FDCWD, target.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
}

// The private copy, read-only and at the path the host named (relative ones from the
// working directory), so the loader's messages and the bot's own idea of its path agree.
bool CopyLibrary(const std::string& path, int from) {
    const std::string target = std::string(staging) + path;
    struct stat info {};
    if (fstat(from, &info) != 0) return false;
    if (!MakeFolders(path, false)) return errno == EROFS;  // inside a system folder: seen there
    const int to = open(target.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0555);
    if (to < 0) return errno == EROFS || errno == EEXIST;
    off_t offset = 0;
    bool copied = true;
    while (offset < info.st_size) {
        const ssize_t sent = sendfile(to, from, &offset, static_cast<size_t>(info.st_size - offset));
        if (sent <= 0) {
            copied = false;
            break;
        }
    }
    close(to);
    return copied;
}

}  // namespace

SAppendFile LendAppendFile(const std::string& name, const std::string& workDir) {
    SAppendFile file;
    if (name.empty()) return file;
    file.path = Absolute(name, workDir);
    struct stat info {};
    if (lstat(file.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return file;
    // A file system of its own bounds what the bot may write, fallocate included.
    const int system = fsopen("tmpfs", FSOPEN_CLOEXEC);
    if (system < 0) return file;
    const std::string size = std::to_string(appendBound);
    int mounted = -1;
    if (fsconfig(system, FSCONFIG_SET_STRING, "size", size.c_str(), 0) == 0 &&
        fsconfig(system, FSCONFIG_SET_STRING, "nr_inodes", "2", 0) == 0 &&
        fsconfig(system, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) == 0)
        mounted = fsmount(system, FSMOUNT_CLOEXEC, MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC);
    close(system);
    if (mounted < 0) return file;
    const int privateFile = openat(mounted, "file", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (privateFile >= 0 && fchmod(privateFile, 0666) == 0) {
        file.mount = MoveAbove(open_tree(mounted, "file", OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC));
        if (file.mount >= 0) file.privateFile = MoveAbove(privateFile);
    }
    if (file.privateFile < 0 && privateFile >= 0) close(privateFile);
    close(mounted);
    return file;
}

size_t PassOnAppended(const SAppendFile& file, size_t passed) {
    struct stat info {};
    if (fstat(file.privateFile, &info) != 0 || static_cast<size_t>(info.st_size) <= passed) return passed;
    const int real = open(file.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat realInfo {};
    if (real < 0 || fstat(real, &realInfo) != 0 || !S_ISREG(realInfo.st_mode)) {
        if (real >= 0) close(real);
        return static_cast<size_t>(info.st_size);  // nowhere to go: dropped
    }
    char block[65536];
    while (passed < static_cast<size_t>(info.st_size)) {
        const size_t want = std::min(sizeof block, static_cast<size_t>(info.st_size) - passed);
        const ssize_t got = pread(file.privateFile, block, want, static_cast<off_t>(passed));
        if (got <= 0 || !Tools::WriteAll(real, block, static_cast<size_t>(got))) break;
        passed += static_cast<size_t>(got);
    }
    close(real);
    return std::max(passed, static_cast<size_t>(info.st_size));
}

std::string ScratchFolder(const SFileView& view) {
    // Not above anything shown of the host's: Landlock's rights on it would reach them.
    for (const char* folder : {"/tmp", "/var/tmp", "/scratch"}) {
        const std::string prefix = std::string(folder) + "/";
        bool clear = (view.workDir + "/").rfind(prefix, 0) != 0 && Absolute(view.library, view.workDir).rfind(prefix, 0) != 0;
        for (const std::string& path : view.shared) clear = clear && path.rfind(prefix, 0) != 0;
        if (clear) return folder;
    }
    return "/scratch-of-the-bot";
}

std::string BuildFileView(const SFileView& view) {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failed("private mounts");

    // Everything taken from the host's view is taken before the staging folder covers it.
    std::vector<SPlaced> placed;
    const uint64_t readOnly = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV;
    for (const char* path : ReadOnlyPaths()) {
        struct stat info {};
        if (lstat(path, &info) != 0) continue;
        if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = readlink(path, target, sizeof target - 1);
            if (length <= 0) continue;
            placed.push_back({path, -1, std::string(target, static_cast<size_t>(length)), false});
            continue;
        }
        const int tree = CloneMount(path, readOnly, true);
        if (tree < 0) return Failed(std::string("read-only view of ") + path);
        placed.push_back({path, tree, "", S_ISDIR(info.st_mode)});
    }
    for (const char* path : DevicePaths()) {
        struct stat info {};
        if (stat(path, &info) != 0 || !S_ISCHR(info.st_mode)) continue;
        const int tree = CloneMount(path, MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NOEXEC, false);
        if (tree >= 0) placed.push_back({path, tree, "", false});
    }
    for (size_t i = 0; i < view.shared.size(); ++i)
        placed.push_back({view.shared[i], view.sharedMounts[i], "", false});

    if (mount("tmpfs", staging, "tmpfs", MS_NOSUID | MS_NODEV, rootOptions) != 0) return Failed("root file system");
    if (!MakeFolders(view.scratch, true) || mount("tmpfs", (std::string(staging) + view.scratch).c_str(), "tmpfs",
                                                   MS_NOSUID | MS_NODEV, tmpOptions) != 0)
        return Failed(view.scratch);
    for (const SPlaced& entry : placed) {
        const bool ok = Place(entry);
        if (entry.tree >= 0) close(entry.tree);
        if (!ok) return Failed("placing " + entry.path);
    }
    if (!CopyLibrary(Absolute(view.library, view.workDir), view.libraryFd)) return Failed("copy of the library");
    close(view.libraryFd);
    if (!MakeFolders(view.workDir, true)) return Failed("working directory");
    // The namespace's own processes only; without it (a host that masks parts of its own
    // /proc refuses a new one to a user namespace) the bot has no /proc.
    if (MakeFolders("/proc", true))
        mount("proc", (std::string(staging) + "/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);

    if (chdir(staging) != 0) return Failed("new root");
    if (syscall(SYS_pivot_root, ".", ".") != 0) return Failed("pivot_root");
    if (umount2(".", MNT_DETACH) != 0) return Failed("leaving the host's root");
    mount_attr attr{};
    attr.attr_set = MOUNT_ATTR_RDONLY;
    if (mount_setattr(AT_FDCWD, "/", 0, &attr, sizeof attr) != 0) return Failed("read-only root");
    if (chdir(view.workDir.c_str()) != 0) return Failed("working directory");
    return "";
}

}  // namespace VK::Sandbox
