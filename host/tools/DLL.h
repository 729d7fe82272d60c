// VK::Tools::CDLL keeps one shared library loaded and looks up its exports. It is the
// only place the host touches the dynamic loader.
//
// Every CDLL holds a library instance of its own: when the loader would hand back an
// object another CDLL already holds (two paths that are links to one file), the file is
// loaded again from a private copy, so each plug-in keeps its own static state.
#pragma once

#include <string>

namespace VK::Tools {

class CDLL {
public:
    CDLL() = default;
    CDLL(const CDLL&) = delete;
    CDLL& operator=(const CDLL&) = delete;
    // Unloads the library if one is loaded.
    ~CDLL();

    // Unloads any library held, then loads the one at path. False when it cannot be
    // loaded (not a library, not a regular file, missing); the object then holds nothing.
    bool Load(const std::string& path);

    // The address of the export name; null when it is missing or no library is loaded.
    void* GetSymbol(const std::string& name) const;

    // Why the last Load in this process failed, in the loader's words; empty after one
    // that succeeded.
    static const std::string& LastLoadError();

private:
    void Unload();

    void* handle = nullptr;
};

}  // namespace VK::Tools
