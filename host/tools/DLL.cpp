#include "DLL.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "WriteAll.h"

namespace VK::Tools {

namespace {

// Handles held by live CDLL objects; the host runs on one thread.
std::vector<void*>& HeldHandles() {
    static std::vector<void*> handles;
    return handles;
}

std::string& LoadError() {
    static std::string error;
    return error;
}

bool IsHeld(void* handle) {
    const auto& held = HeldHandles();
    return std::find(held.begin(), held.end(), handle) != held.end();
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    // dlopen on a FIFO or a device would block or read without end.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CopyFile(const std::string& from, int to) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(source, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) { ok = false; break; }
        if (!WriteAll(to, buffer, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    close(source);
    return ok;
}

// Loads the file from a fresh temporary copy; the loader sees a new file and maps a new
// instance. The copy is removed at once: the mapping keeps it alive.
void* LoadPrivateCopy(const std::string& path) {
    const char* directory = std::getenv("TMPDIR");
    std::string name = std::string(directory && *directory ? directory : "/tmp") + "/varnok-plugin-XXXXXX";
    const int copy = mkstemp(name.data());
    if (copy < 0) return nullptr;
    void* handle = nullptr;
    if (CopyFile(path, copy)) handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    close(copy);
    unlink(name.c_str());
    return handle;
}

}  // namespace

CDLL::~CDLL() { Unload(); }

bool CDLL::Load(const std::string& path) {
    Unload();
    LoadError().clear();
    // A bare name is searched for by the loader's own rules; a path must be a plain file.
    const bool isPath = path.find('/') != std::string::npos;
    if (isPath && !IsRegularFile(path)) return LoadError() = "not a regular file", false;
    void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!loaded) {
        const char* error = dlerror();
        LoadError() = error ? error : "the loader gave no reason";
    }
    if (loaded && IsHeld(loaded)) {
        dlclose(loaded);  // only drops the extra reference
        loaded = isPath ? LoadPrivateCopy(path) : nullptr;
    }
    if (!loaded) {
        if (LoadError().empty()) LoadError() = "its private copy could not be loaded";
        return false;
    }
    handle = loaded;
    HeldHandles().push_back(handle);
    return true;
}

const std::string& CDLL::LastLoadError() { return LoadError(); }

void* CDLL::GetSymbol(const std::string& name) const {
    // ELF exports carry plain names: there is no decorated second form to try.
    return handle ? dlsym(handle, name.c_str()) : nullptr;
}

void CDLL::Unload() {
    if (!handle) return;
    auto& held = HeldHandles();
    held.erase(std::find(held.begin(), held.end(), handle));
    dlclose(handle);
    handle = nullptr;
}

}  // namespace VK::Tools
