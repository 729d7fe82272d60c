// CReplayReader: reads a replay file back, record by record. It checks the header, inflates
// the whole stream into memory (at most maxReplayBytes) and decodes the records on demand,
// every count and index checked, so that a damaged or foreign file gives a clear error and
// never a bad read. A file cut short (a killed host) reads up to its last whole record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ReplayCoder.h"

namespace VK {

class CReplayReader {
public:
    // Largest decoded match accepted, unless SetMaxBytes says otherwise.
    static constexpr size_t maxReplayBytes = size_t{1} << 30;
    // A reader of files from anyone bounds its memory lower; the file itself may be at most
    // this plus 1 MiB (a compressed stream barely outgrows its data).
    void SetMaxBytes(size_t bytes) { maxBytes = bytes; }

    // Reads the file; false, with Error() set, when it is no replay this program reads.
    bool Open(const std::string& path);
    // The same from the file's bytes.
    bool Load(std::string_view file);

    // The next record; false at the end of what the file holds, or when a record is
    // damaged (Error() set).
    bool Next(Replay::SRecord& record);

    // The file ended before the recording did (no end of stream, or a record cut off).
    bool Truncated() const { return truncated; }
    // Empty unless the file is not a replay or is damaged.
    const std::string& Error() const { return error; }

private:
    size_t maxBytes = maxReplayBytes;
    std::string data;  // the decoded records
    size_t position = 0;
    bool streamEnded = false;
    bool truncated = false;
    std::string error;
    Replay::CRecordDecoder decoder;
};

}  // namespace VK
