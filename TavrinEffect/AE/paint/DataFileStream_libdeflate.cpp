// The stream through libdeflate: one-shot buffers, no stream state to keep.
#include <libdeflate.h>

#include <memory>

#include "DataFileStream.h"

namespace tavrin {
namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

size_t ZlibStreamBound(size_t payloadSize) {
    // With no compressor the bound is the one of the level that expands most.
    return libdeflate_zlib_compress_bound(nullptr, payloadSize);
}

size_t CompressZlibStream(std::span<const uint8_t> payload, std::span<uint8_t> stream, int level) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(level));
    if (!compressor) return 0;
    return libdeflate_zlib_compress(compressor.get(), payload.data(), payload.size(), stream.data(),
                                    stream.size());
}

bool InflateZlibStream(std::span<const uint8_t> stream, std::span<uint8_t> payload) {
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor) return false;
    // No actual-size pointer: libdeflate then fails unless exactly payload.size() bytes come out.
    return libdeflate_zlib_decompress(decompressor.get(), stream.data(), stream.size(), payload.data(),
                                      payload.size(), nullptr) == LIBDEFLATE_SUCCESS;
}

const char* ZlibStreamLibrary() {
    return "libdeflate";
}

}  // namespace tavrin
