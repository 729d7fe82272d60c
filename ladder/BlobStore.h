// Files kept by the SHA-256 of their bytes under DIR/blobs/XX/HASH: bot versions, replays,
// bot logs. A file is written under a temporary name, flushed and renamed into place before
// any row names it, so a row never points at half a file; a blob that no row names (a write
// cut short) is harmless. Paths are made only from checked hashes, never from user text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace VK::Ladder {

class CBlobStore {
public:
    explicit CBlobStore(std::filesystem::path root);

    // Stores the bytes and gives their hash; none with `error` (the disk is full, say).
    std::optional<std::string> Put(std::string_view bytes, std::string& error);
    // Where the blob of `sha256` is; none for a malformed hash.
    std::optional<std::filesystem::path> PathOf(std::string_view sha256) const;
    // The bytes of a stored blob, checked against its hash; none when missing or damaged.
    std::optional<std::string> Get(std::string_view sha256, size_t limit) const;
    bool Has(std::string_view sha256) const;

private:
    std::filesystem::path root;
};

}  // namespace VK::Ladder
