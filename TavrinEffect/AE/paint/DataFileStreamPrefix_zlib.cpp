// The first bytes of a stream through zlib, whichever library inflates the whole: zlib can stop once they
// have come, where a one-shot inflater cannot.
#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "DataFileStream.h"

namespace tavrin {

size_t InflateZlibPrefix(std::span<const uint8_t> stream, std::span<uint8_t> prefix) {
    z_stream inflater{};
    if (inflateInit(&inflater) != Z_OK) return 0;
    inflater.next_in = const_cast<Bytef*>(stream.data());
    inflater.avail_in = uInt(std::min<size_t>(stream.size(), UINT32_MAX));
    inflater.next_out = prefix.data();
    inflater.avail_out = uInt(prefix.size());
    const int result = inflate(&inflater, Z_SYNC_FLUSH);
    const size_t produced = prefix.size() - inflater.avail_out;
    inflateEnd(&inflater);
    return result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR ? produced : 0;
}

}  // namespace tavrin
