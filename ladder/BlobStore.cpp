/*
 * Keeps files addressed by content. Put hashes the bytes and writes them once under root/XX/HASH,
 * with XX the hash's first two characters. Get returns a file only while its bytes still hash to
 * its name.
 */
#include "BlobStore.h"

#include "Crypto.h"
#include "FileWrite.h"

namespace VK::Ladder {

namespace fs = std::filesystem;

CBlobStore::CBlobStore(fs::path root) : root(std::move(root)) { fs::create_directories(this->root); }

std::optional<fs::path> CBlobStore::PathOf(std::string_view sha256) const {
    if (!IsSha256Hex(sha256)) return std::nullopt;
    // For example, a hash starting "ab" lands in root/ab/ under its full name.
    return root / std::string(sha256.substr(0, 2)) / std::string(sha256);
}

bool CBlobStore::Has(std::string_view sha256) const {
    const auto path = PathOf(sha256);
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec);
}

std::optional<std::string> CBlobStore::Put(std::string_view bytes, std::string& error) {
    const std::string sha256 = Sha256Hex(bytes);
    const fs::path path = *PathOf(sha256);
    // An existing file is kept, not rewritten, so storing the same bytes again costs only the
    // hash.
    if (Has(sha256)) return sha256;  // same bytes, same file
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return error = "cannot store a file: " + ec.message(), std::nullopt;
    if (!WriteDurably(path, bytes, error)) return std::nullopt;
    return sha256;
}

std::optional<std::string> CBlobStore::Get(std::string_view sha256, size_t limit) const {
    const auto path = PathOf(sha256);
    if (!path) return std::nullopt;
    auto bytes = ReadFileBounded(*path, limit);
    // limit bounds the read; a failed read, or bytes that no longer match the name, gives none.
    if (!bytes || Sha256Hex(*bytes) != sha256) return std::nullopt;
    return bytes;
}

}  // namespace VK::Ladder
