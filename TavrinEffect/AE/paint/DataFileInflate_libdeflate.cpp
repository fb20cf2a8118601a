// Inflating the stream through libdeflate, whichever library compressed it: one-shot buffers, no stream
// state to keep.
#include <libdeflate.h>

#include <memory>

#include "DataFileStream.h"

namespace tavrin {
namespace {

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

bool InflateZlibStream(std::span<const uint8_t> stream, std::span<uint8_t> payload) {
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) return false;
    // No actual-size pointer: libdeflate then fails unless exactly payload.size() bytes come out.
    return libdeflate_zlib_decompress(decompressor.get(), stream.data(), stream.size(), payload.data(),
                                      payload.size(), nullptr) == LIBDEFLATE_SUCCESS;
}

}  // namespace tavrin
