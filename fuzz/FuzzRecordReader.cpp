// Every record and token of any file: fields stay within their limit and reading ends.
#include <cstdlib>

#include "FuzzFile.h"
#include "setup/RecordReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = VK::Fuzz::WriteInput(data, size);
    std::string key, value;
    size_t records = 0;
    {
        VK::CRecordReader reader(path);
        while (reader.ReadRecord(key, value)) {
            if (key.size() > VK::CRecordReader::maxField || value.size() > VK::CRecordReader::maxField) std::abort();
            if (++records > size + 1) std::abort();  // every record but the last consumes input
            VK::ConvertNumber(value);
        }
    }
    VK::CRecordReader tokens(path);
    while (tokens.ReadToken(key, ' ')) {
        if (key.size() > VK::CRecordReader::maxField) std::abort();
    }
    return 0;
}
