// Every pair and token of any file: fields stay within their limit and reading ends.
#include <cstdlib>

#include "FuzzFile.h"
#include "setup/KeyValueReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = VK::Fuzz::WriteInput(data, size);
    std::string key, value;
    size_t pairs = 0;
    {
        VK::CKeyValueReader reader(path);
        while (reader.ReadKeyValue(key, value)) {
            if (key.size() > VK::CKeyValueReader::maxField || value.size() > VK::CKeyValueReader::maxField) std::abort();
            if (++pairs > size + 1) std::abort();  // every pair but the last consumes input
            VK::ConvertNumber(value);
        }
    }
    VK::CKeyValueReader tokens(path);
    while (tokens.ReadToken(key, ' ')) {
        if (key.size() > VK::CKeyValueReader::maxField) std::abort();
    }
    return 0;
}
