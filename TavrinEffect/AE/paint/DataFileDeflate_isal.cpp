// Compressing the stream through ISA-L's one-shot deflate: at level 1 about twice libdeflate's speed on
// paint payloads, with streams a little larger than libdeflate's and smaller than zlib's at level 1. Its
// streams are plain zlib format, so every reader of data files (libdeflate, zlib) takes them.
#include <immintrin.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "DataFileStream.h"

namespace tavrin {
namespace {

// A stored block carries at most 65535 bytes behind a 5-byte header; ISA-L falls back to stored blocks
// when its compressed stream would not fit.
constexpr size_t kStoredBlockSize = 65535;
constexpr size_t kStoredBlockHeader = 5;
constexpr size_t kZlibWrapperSize = 2 + 4;  // header, Adler-32

// ISA-L has levels 0 to 3; a higher level asks for its best. Each level's match finder wants its hash
// table and token buffer, here of ISA-L's default size (at level 1 the fastest on paint payloads).
constexpr size_t kLevelBufferSizes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                        ISAL_DEF_LVL3_DEFAULT};
static_assert(std::size(kLevelBufferSizes) == ISAL_DEF_MAX_LEVEL + 1);

// ISA-L's vector routines return with the upper halves of the AVX registers dirty. Until they are cleared,
// every legacy SSE instruction the thread runs afterwards waits on them: zlib, run next on the same thread,
// took twice its time. Clearing them is what compiled AVX code does before it returns.
__attribute__((target("avx"))) void ClearUpperVectorState() {
    _mm256_zeroupper();
}

}  // namespace

size_t ZlibStreamBound(size_t payloadSize) {
    const size_t blocks = payloadSize / kStoredBlockSize + 1;
    return payloadSize + blocks * kStoredBlockHeader + kZlibWrapperSize + ISAL_DEF_MAX_HDR_SIZE;
}

size_t CompressZlibStream(std::span<const uint8_t> payload, std::span<uint8_t> stream, int level) {
    // ISA-L counts in 32 bits; data-file payloads stay below 2^31 bytes, a larger output span is clamped.
    constexpr size_t kMaxLength = std::numeric_limits<uint32_t>::max();
    if (payload.size() > kMaxLength || stream.empty() || level < 0) return 0;
    const int isalLevel = std::min(level, ISAL_DEF_MAX_LEVEL);
    const size_t levelBufferSize = kLevelBufferSizes[isalLevel];
    std::unique_ptr<uint8_t[]> levelBuffer;
    if (levelBufferSize > 0) {
        levelBuffer.reset(new (std::nothrow) uint8_t[levelBufferSize]);
        if (!levelBuffer) return 0;
    }
    isal_zstream compressor;
    isal_deflate_stateless_init(&compressor);
    // The init leaves the window's size unset: whatever the stack held chose it, and with it the stream's
    // bytes (up to twelve times as many). 0 is deflate's whole window.
    compressor.hist_bits = 0;
    compressor.level = uint32_t(isalLevel);
    compressor.level_buf = levelBuffer.get();
    compressor.level_buf_size = uint32_t(levelBufferSize);
    compressor.gzip_flag = IGZIP_ZLIB;
    compressor.next_in = const_cast<uint8_t*>(payload.data());  // read only; the field is not const
    compressor.avail_in = uint32_t(payload.size());
    compressor.next_out = stream.data();
    compressor.avail_out = uint32_t(std::min(stream.size(), kMaxLength));
    compressor.end_of_stream = 1;
    compressor.flush = NO_FLUSH;
    const int result = isal_deflate_stateless(&compressor);
    if (__builtin_cpu_supports("avx")) ClearUpperVectorState();
    return result == COMP_OK ? compressor.total_out : 0;
}

const char* ZlibStreamLibrary() {
    return "isa-l";
}

}  // namespace tavrin
