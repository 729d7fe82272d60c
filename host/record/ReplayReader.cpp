/*
 * Loads a whole replay file into memory and turns its decoded bytes into records on demand. Open
 * reads the file's bytes and hands them to Load, which checks the header, picks a decoder for the
 * file's format version and inflates the raw deflate stream into `data`. Next then pulls one
 * record at a time from `data` through the decoder, turning its status into a result, an error
 * message or the truncated flag.
 */
#include "ReplayReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace VK {

using namespace Replay;

// Fails before Load runs, so any state from an earlier file stays as it was.
bool CReplayReader::Open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string bytes;
    char buffer[65536];
    // The gcount test keeps the last, partial chunk, for which read reports failure.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
        // Allows 1 MiB beyond the decoded limit, since the compressed stream can be a little
        // larger than its data.
        if (bytes.size() > maxBytes + (size_t{1} << 20)) {
            error = "the replay file is larger than " + std::to_string(maxBytes >> 20) + " MiB";
            return false;
        }
    }
    return Load(bytes);
}

bool CReplayReader::Load(std::string_view file) {
    data.clear();
    position = 0;
    streamEnded = truncated = false;
    error.clear();
    // A reset first, so that an early return leaves no decoder state from an earlier file.
    decoder = CRecordDecoder();

    if (file.size() < sizeof magic || std::memcmp(file.data(), magic, sizeof magic) != 0) {
        error = "not a Varnok replay file";
        return false;
    }
    if (file.size() < headerSize) {
        error = "the replay file ends inside its header";
        return false;
    }
    const auto byte = [&](size_t i) { return uint32_t{static_cast<uint8_t>(file[sizeof magic + i])}; };
    // Little-endian bytes right after the magic: 03 00 00 00 gives version 3.
    const uint32_t version = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    if (version < oldestFormatVersion || version > formatVersion) {
        error = "replay format version " + std::to_string(version) + " is not supported (this program reads versions " +
                std::to_string(oldestFormatVersion) + " to " + std::to_string(formatVersion) + ")";
        return false;
    }
    decoder = CRecordDecoder(version);

    // The compressed length from the header's bytes 16 to 23, low byte first.
    uint64_t streamLength = 0;
    for (size_t i = 0; i < 8; ++i)
        streamLength |= uint64_t{static_cast<uint8_t>(file[streamLengthOffset + i])} << (8 * i);
    // A file cut short (a copy, a full disk) holds less than its header says.
    const size_t available = std::min<uint64_t>(streamLength, file.size() - headerSize);

    z_stream stream{};
    // A window of -15 reads raw deflate, with no zlib header or checksum, as the writer produces.
    if (inflateInit2(&stream, -15) != Z_OK) {
        error = "out of memory";
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + headerSize));
    // zlib counts input in a uInt, so a larger stream is fed only up to that bound.
    stream.avail_in = static_cast<uInt>(std::min<size_t>(available, UINT32_MAX));
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        data.append(buffer, sizeof buffer - stream.avail_out);
        if (data.size() > maxBytes) {
            inflateEnd(&stream);
            // Assigns a fresh string rather than clearing, so the oversized buffer is not kept.
            data = std::string();
            error = "the replay holds more than " + std::to_string(maxBytes >> 20) + " MiB of match data";
            return false;
        }
        // Z_BUF_ERROR with a full buffer only means another round is needed. With room still left,
        // it means the input ran out before the stream's end, which a file cut short gives and
        // which the check below accepts.
        if (status == Z_BUF_ERROR && stream.avail_out == 0) status = Z_OK;  // only the output was full
    }
    inflateEnd(&stream);
    if (status == Z_STREAM_END) {
        streamEnded = true;
    } else if (status != Z_BUF_ERROR) {
        // Z_DATA_ERROR and the like: not a stream this writer made.
        error = "the replay's compressed data is damaged";
        return false;
    }
    return true;
}

// An error stays set, so after a damaged record or a failed Load every later call returns false.
bool CReplayReader::Next(SRecord& record) {
    if (!error.empty()) return false;
    switch (decoder.Next(data, position, record)) {
    case CRecordDecoder::EStatus::record:
        return true;
    case CRecordDecoder::EStatus::finished:
        // Running out of data counts as truncation only when the deflate stream never reached its
        // end.
        truncated = !streamEnded;
        return false;
    case CRecordDecoder::EStatus::incomplete:
        // A cut record after a complete stream cannot come from a cut file and is reported as
        // damage. Without a stream end, it is just the cut.
        if (streamEnded) error = "the replay's match data ends inside a record";
        truncated = true;
        return false;
    case CRecordDecoder::EStatus::corrupt:
        error = "the replay is damaged: " + decoder.error;
        return false;
    }
    return false;
}

}  // namespace VK
