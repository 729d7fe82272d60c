/*
 * Writes a replay file while the match runs, keeping it readable at every cycle's end. Records go
 * into the encoder's bytes. Commit copies them at once into the file as stored, uncompressed
 * deflate blocks and also adds them to `batch`. Once the batch reaches batchSize, Compress cuts
 * the file back to the end of the compressed data, replaces the stored copies with the batch
 * deflated and sync-flushed, and updates the header's stream length. The destructor finishes the
 * stream. After any write error, Fail stops recording and later records are dropped.
 */
#include "ReplayWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "RecordBuilder.h"

namespace VK {

using namespace Replay;

namespace {

// Low byte first: 3 in 4 bytes gives 03 00 00 00.
void PutLittleEndian(uint8_t* out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Callers get the writer wrapped in a CRecordBuilder as the match observer, or nullptr when the
// file cannot be started.
std::unique_ptr<IMatchObserver> CReplayWriter::Open(const std::string& path, const std::string& keyName) {
    auto writer = Create(path, keyName);
    if (!writer) return nullptr;
    return std::make_unique<CRecordBuilder>(std::move(writer));
}

std::unique_ptr<CReplayWriter> CReplayWriter::Create(const std::string& path, const std::string& keyName) {
    std::unique_ptr<CReplayWriter> writer(new CReplayWriter(path, keyName));
    // Zeroed, so the reserved bytes and the initial stream length of 0 need no writing.
    uint8_t header[headerSize] = {};
    std::memcpy(header, magic, sizeof magic);
    PutLittleEndian(header + sizeof magic, formatVersion, 4);
    // The fastest level: recording must cost the match little. Raw deflate: the records
    // check themselves.
    if (!writer->file.Open(path) || !writer->file.Append(header, sizeof header) ||
        deflateInit2(&writer->stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::cerr << keyName << ": cannot write " << path << " (" << std::strerror(errno) << "); no replay\n";
        return nullptr;
    }
    writer->open = true;
    // The compressed stream starts right after the 24-byte header.
    writer->compressedEnd = writer->file.Size();
    return writer;
}

// Records left in the encoder after the last commit are compressed with Z_FINISH, without a stored
// copy. If that fails, Fail has already ended the stream and closed the file, so the second check
// returns early.
CReplayWriter::~CReplayWriter() {
    if (!open) return;
    // The calls of the match's end come after its last cycle.
    batch.append(encoder.bytes);
    encoder.bytes.clear();
    Compress(Z_FINISH);
    if (!open) return;
    deflateEnd(&stream);
    if (!file.Close()) std::cerr << keyName << ": " << path << " could not be written to the end\n";
}

void CReplayWriter::CycleEnd(const SCycleEnd& record) {
    encoder.CycleEnd(record);
    Commit();
}

void CReplayWriter::End(const SMatchEnd& record) {
    encoder.End(record);
    Commit();
}

// After a failure, the encoder's bytes are dropped so they do not pile up.
void CReplayWriter::Commit() {
    if (!open) {
        encoder.bytes.clear();
        return;
    }
    if (!AppendStored(encoder.bytes)) return Fail();
    batch.append(encoder.bytes);
    encoder.bytes.clear();
    // Below the batch size, only the header length grows to cover the stored copy just appended.
    if (batch.size() >= batchSize) Compress(Z_SYNC_FLUSH);
    else SetStreamLength(file.Size());
}

bool CReplayWriter::AppendStored(const std::string& bytes) {
    constexpr size_t largest = 0xFFFF;
    // A stored block holds at most 65535 bytes: 70000 bytes become blocks of 65535 and 4465.
    for (size_t at = 0; at < bytes.size(); at += largest) {
        const size_t length = std::min(largest, bytes.size() - at);
        // A block that is not the last, stored: its three header bits and the padding to
        // the byte are zero, then the length and its complement.
        uint8_t header[5] = {0};
        // Byte 0 stays zero: not final and type stored, padded to the byte. Bytes 1 to 4 hold the
        // length and its complement.
        PutLittleEndian(header + 1, length, 2);
        PutLittleEndian(header + 3, ~length & 0xFFFF, 2);
        if (!file.Append(header, sizeof header) || !file.Append(bytes.data() + at, length)) return false;
    }
    return true;
}

void CReplayWriter::Compress(int mode) {
    // The stored copy stops counting first: a host killed while this runs leaves the file
    // as it was before the batch, never half a batch.
    SetStreamLength(compressedEnd);
    // Drops the stored copies of the batch, which its compressed form replaces.
    file.Truncate(compressedEnd);
    stream.next_in = reinterpret_cast<Bytef*>(batch.data());
    stream.avail_in = static_cast<uInt>(batch.size());
    for (;;) {
        // Room for the bound plus a margin, grown only when too small.
        const size_t room = deflateBound(&stream, stream.avail_in) + 64;
        if (compressed.size() < room) compressed.resize(room);
        stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
        stream.avail_out = static_cast<uInt>(compressed.size());
        const int status = deflate(&stream, mode);
        const size_t produced = compressed.size() - stream.avail_out;
        if (status == Z_STREAM_ERROR || !file.Append(compressed.data(), produced)) return Fail();
        // A full output buffer may leave deflate output pending, so the loop runs again. Z_FINISH
        // must also reach Z_STREAM_END.
        if (stream.avail_out > 0 && (mode != Z_FINISH || status == Z_STREAM_END)) break;
    }
    batch.clear();
    compressedEnd = file.Size();
    SetStreamLength(compressedEnd);
}

// The header counts the bytes after the header, up to `end`.
void CReplayWriter::SetStreamLength(size_t end) {
    uint8_t length[8];
    PutLittleEndian(length, end - headerSize, sizeof length);
    file.Patch(streamLengthOffset, length, sizeof length);
}

// Ends deflate and closes the file. With `open` false, later commits and the destructor write
// nothing.
void CReplayWriter::Fail() {
    std::cerr << keyName << ": writing " << path << " failed (" << std::strerror(errno)
              << "); the rest of the match is not recorded\n";
    encoder.bytes.clear();
    batch.clear();
    deflateEnd(&stream);
    file.Close();
    open = false;
}

}  // namespace VK
