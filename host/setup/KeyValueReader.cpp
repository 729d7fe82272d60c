#include "KeyValueReader.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <limits>

namespace VK {

CKeyValueReader::CKeyValueReader(const std::string& path) {
    struct stat info {};
    // A directory or a FIFO named like a map would fail oddly or block.
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) file = std::fopen(path.c_str(), "rb");
    ended = file == nullptr;
}

CKeyValueReader::~CKeyValueReader() {
    if (file) std::fclose(file);
}

int CKeyValueReader::NextChar() {
    int c = getc_unlocked(file);
    if (c == '\n') ++lineFeeds;
    if (c != '\r') return c;
    // Text mode: CR LF is one line feed; a lone CR stays.
    const int next = getc_unlocked(file);
    if (next == '\n') return ++lineFeeds, '\n';
    if (next != EOF) ungetc(next, file);
    return '\r';
}

bool CKeyValueReader::ReadField(std::string& field, char delimiter) {
    field.clear();
    for (;;) {
        const int c = NextChar();
        if (c == EOF) {
            ended = true;
            break;
        }
        if (c == delimiter) break;
        if (field.size() == maxField) {
            ended = overflowed = true;
            return false;
        }
        field.push_back(static_cast<char>(c));
    }
    // Fields are C strings: a NUL byte ends them.
    field.resize(std::strlen(field.c_str()));
    return true;
}

bool CKeyValueReader::ReadKeyValue(std::string& key, std::string& value) {
    key.clear();
    value.clear();
    if (ended) return false;
    if (!ReadField(key, ' ')) return false;
    if (ended) return true;
    return ReadField(value, '\n');
}

bool CKeyValueReader::ReadToken(std::string& token, char delimiter) {
    token.clear();
    if (ended) return false;
    return ReadField(token, delimiter);
}

int32_t ConvertNumber(const std::string& value) {
    size_t i = 0;
    // The program never sets a locale: isspace is exactly space, tab, LF, VT, FF and CR.
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    int64_t magnitude = 0;
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (value[i] - '0');
        if (magnitude > limit) magnitude = limit;  // stays small; the clamp below decides
    }
    const int64_t number = negative ? -magnitude : magnitude;
    if (number > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(number);  // -2^31 at the least
}

}  // namespace VK
