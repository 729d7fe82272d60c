// The `Key Value` text format shared by config.cfg, rules files and map files.
//
// A pair is a key up to the first space and a value up to the line feed; CR LF counts as
// a line feed. A line without a space is not a pair of its own: its text and line feed
// become the start of the next key, which then matches nothing. That is on purpose: files
// written for this format rely on it for remarks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace VK {

class CKeyValueReader {
public:
    // Longest key, value or map token; a longer one ends the reading.
    static constexpr size_t maxField = 1023;

    // Opens a regular file; anything else reads as if it were empty and already ended.
    explicit CKeyValueReader(const std::string& path);
    ~CKeyValueReader();
    CKeyValueReader(const CKeyValueReader&) = delete;
    CKeyValueReader& operator=(const CKeyValueReader&) = delete;

    bool IsOpen() const { return file != nullptr; }

    // True once a read has run into the end of the file, or a field was too long.
    bool AtEnd() const { return ended; }

    // True when reading stopped at a field of more than maxField characters.
    bool Overflowed() const { return overflowed; }

    // Line feeds read so far: the next character is on line Line() + 1.
    int64_t Line() const { return lineFeeds; }

    // Reads one pair. True when a pair was read, also when the end of the file came during
    // it (the pair still counts); false when nothing more can be read.
    bool ReadKeyValue(std::string& key, std::string& value);

    // Reads one map token up to the delimiter, which is consumed. Same result as ReadKeyValue.
    bool ReadToken(std::string& token, char delimiter);

private:
    int NextChar();
    bool ReadField(std::string& field, char delimiter);

    std::FILE* file = nullptr;
    bool ended = false;
    bool overflowed = false;
    int64_t lineFeeds = 0;
};

// Decimal number with optional leading white space and sign; stops at the first
// non-digit; no digits give 0; values beyond 32 bits are clamped.
int32_t ConvertNumber(const std::string& value);

// A boolean setting: any number but 0.
inline bool ConvertBool(const std::string& value) { return ConvertNumber(value) != 0; }

}  // namespace VK
