/*
 * Compresses a whole string in one zlib call, into gzip format at level 6.
 */
#include "Gzip.h"

#include <zlib.h>

namespace VK::Ladder {

std::optional<std::string> Gzip(const std::string& text) {
    z_stream stream{};
    // 15 + 16: a gzip wrapper, as browsers take with Content-Encoding: gzip.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // deflateBound gives the largest possible output, so one deflate with Z_FINISH has room to end
    // the stream; any other status returns none.
    std::string packed(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    return packed;
}

}  // namespace VK::Ladder
