// Data contract: 3 channels per pixel (R, G, B), rows top first; EXR floats as they are, PNG bytes 0..255.
// Files are little-endian (EXR) and big-endian (PNG) as their formats say; every read is bounds-checked.
#include "c4dhost/PassCodecs.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace c4dhost {

namespace {

// Four-byte signature written first and checked first by ReadExrHeader.
constexpr char kExrMagic[] = {0x76, 0x2f, 0x31, 0x01};
constexpr int32_t kExrVersion = 2;  // single-part scanline file
// Pixel type code written for every channel and required of it when reading.
constexpr int32_t kExrFloat = 2;
// ReadExrChannels requires exactly this order.
constexpr char kExrChannels[] = {'B', 'G', 'R'};  // stored in name order
// Eight-byte signature written first and compared by DecodePngRgb.
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
// IHDR colour type for RGB without alpha.
constexpr unsigned char kPngRgb = 2;
// Bounds of what the writers hold besides the pixel data: the EXR header's attributes (about 350 bytes),
// and the PNG signature, IHDR chunk and the small pieces around each chunk.
constexpr int64_t kExrHeaderBytes = 1024;
constexpr int64_t kPngChunkBytes = 256;

// Appends the raw bytes of a value; used for every EXR field and offset.
template <typename T>
void PutLittle(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the machines we build for are little-endian
    out.append(bytes, sizeof(T));
}

// Most significant byte first, as PNG lengths, sizes and CRCs need: 0x01020304 becomes 01 02 03
// 04.
void PutBig32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xff));
}

// A sink that appends to out and never fails; out must outlive the sink.
ByteSink StringSink(std::string& out) {
    return [&out](const char* bytes, size_t size) {
        out.append(bytes, size);
        return true;
    };
}

// Reads outside bytes in order; any read past the end marks the cursor failed and yields zeros.
class Cursor {
  public:
    explicit Cursor(const std::string& bytes) : m_bytes(bytes) {}
    bool Take(void* out, size_t n) {
        // Comparing n with the bytes left avoids computing m_at + n. Once the cursor has failed,
        // every later read fails too.
        if (m_failed || n > m_bytes.size() - m_at) {
            m_failed = true;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, m_bytes.data() + m_at, n);
        m_at += n;
        return true;
    }
    template <typename T>
    T Little() {
        T v{};
        // After a failed read this returns zero, because Take cleared the bytes.
        Take(&v, sizeof v);
        return v;
    }
    uint32_t Big32() {
        unsigned char b[4];
        Take(b, 4);
        // Big-endian assembly: bytes 00 00 01 00 give 256.
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    std::string Text() {
        std::string s;
        // Reads up to a zero byte, leaving it out. At the end of the input it returns the text so
        // far and leaves the cursor failed.
        for (char c = 1; Take(&c, 1) && c != 0;) s.push_back(c);
        return s;
    }
    void Seek(uint64_t at) {
        // Seeking exactly to the end is allowed; going beyond fails the cursor, and a failed
        // cursor never moves.
        if (at > m_bytes.size()) m_failed = true;
        if (!m_failed) m_at = size_t(at);
    }
    bool Failed() const { return m_failed; }

  private:
    const std::string& m_bytes;
    size_t m_at = 0;
    bool m_failed = false;
};

// Name and type go out as zero-terminated strings, then the value's size as a little-endian int32,
// then the value.
void ExrAttribute(std::string& out, const char* name, const char* type, const std::string& value) {
    out.append(name, std::strlen(name) + 1);
    out.append(type, std::strlen(type) + 1);
    PutLittle<int32_t>(out, int32_t(value.size()));
    out += value;
}

std::string ExrBox(int width, int height) {
    std::string box;
    // xMin, yMin, xMax, yMax with inclusive maxima, so a 4x2 image gives 0, 0, 3, 1.
    for (int32_t v : {0, 0, width - 1, height - 1}) PutLittle(box, v);
    return box;
}

std::string ExrHeader(int width, int height) {
    std::string out(kExrMagic, sizeof kExrMagic), channels, v2f;
    PutLittle(out, kExrVersion);
    // Each channel entry is its name and a zero byte, the pixel type, four bytes, and x and y
    // sampling of 1. A zero byte ends the list.
    for (char name : kExrChannels) {
        channels += name;
        channels += '\0';
        PutLittle(channels, kExrFloat);
        channels.append(4, '\0');  // linear flag and reserved bytes
        PutLittle<int32_t>(channels, 1);
        PutLittle<int32_t>(channels, 1);
    }
    channels += '\0';
    PutLittle(v2f, 0.0f);
    PutLittle(v2f, 0.0f);
    std::string one;
    PutLittle(one, 1.0f);
    ExrAttribute(out, "channels", "chlist", channels);
    // Compression 0 means none, the only kind DecodeExrRgb reads.
    ExrAttribute(out, "compression", "compression", std::string(1, '\0'));
    ExrAttribute(out, "dataWindow", "box2i", ExrBox(width, height));
    ExrAttribute(out, "displayWindow", "box2i", ExrBox(width, height));
    ExrAttribute(out, "lineOrder", "lineOrder", std::string(1, '\0'));
    ExrAttribute(out, "pixelAspectRatio", "float", one);
    ExrAttribute(out, "screenWindowCenter", "v2f", v2f);
    ExrAttribute(out, "screenWindowWidth", "float", one);
    // A zero byte ends the attribute list.
    out += '\0';
    return out;
}

// Channel c of pixel x sits at rgb[3x + c]; the file keeps B, G, R apart, one line of each.
constexpr int kChannelOfStored[] = {2, 1, 0};

}  // namespace

// The header and the line offsets go first, then one line at a time: only one line is held beside the
// image, whatever its size.
bool WriteExrRgb(const ByteSink& put, const float* rgb, int width, int height) {
    std::string out = ExrHeader(width, height);
    const size_t lineBytes = size_t(width) * 3 * sizeof(float);
    // The first line starts after the header and one 8-byte offset per line; each line is an
    // 8-byte y and size prefix plus its data. E.g. width 2, height 2: lineBytes is 24, and the
    // offsets are header+16 and header+48.
    uint64_t at = out.size() + size_t(height) * sizeof(uint64_t);
    for (int y = 0; y < height; ++y, at += 8 + lineBytes) PutLittle(out, at);
    bool written = put(out.data(), out.size());
    std::string line;
    line.reserve(8 + lineBytes);
    // Stops at the first put that fails and returns that failure.
    for (int y = 0; y < height && written; ++y) {
        line.clear();
        PutLittle<int32_t>(line, y);
        PutLittle<int32_t>(line, int32_t(lineBytes));
        const float* pixels = rgb + size_t(y) * size_t(width) * 3;
        // Channels go out as B, G, R, each as a whole line of its own.
        for (int c : kChannelOfStored)
            for (int x = 0; x < width; ++x) PutLittle(line, pixels[size_t(3 * x + c)]);
        written = put(line.data(), line.size());
    }
    return written;
}

int64_t ExrWriteMemory(int width, int height) {
    // The header allowance, the offset table and one prefixed line: what WriteExrRgb holds at
    // once.
    return kExrHeaderBytes + int64_t(sizeof(uint64_t)) * height + 8 + int64_t(width) * 3 * sizeof(float);
}

std::string EncodeExrRgb(const float* rgb, int width, int height) {
    std::string out;
    // StringSink never fails, so the result is not looked at.
    WriteExrRgb(StringSink(out), rgb, width, height);
    return out;
}

namespace {

// The attributes that this reader needs; anything else is skipped.
struct ExrLayout {
    bool channelsOk = false, uncompressed = false;
    // Starts as an empty window (max below min), so a file without dataWindow fails the size
    // check.
    int32_t box[4] = {0, 0, -1, -1};
};

// Requires B, G, R in that order, each a 32-bit float sampled 1 by 1, followed by the list's
// closing zero byte.
bool ReadExrChannels(Cursor& in) {
    for (char expected : kExrChannels) {
        const std::string name = in.Text();
        const int32_t type = in.Little<int32_t>();
        // Skips the linear flag and the reserved bytes.
        in.Little<int32_t>();
        const int32_t xs = in.Little<int32_t>(), ys = in.Little<int32_t>();
        if (name != std::string(1, expected) || type != kExrFloat || xs != 1 || ys != 1) return false;
    }
    return in.Text().empty() && !in.Failed();
}

std::string ReadExrHeader(Cursor& in, ExrLayout& layout) {
    char magic[4];
    in.Take(magic, 4);
    if (std::memcmp(magic, kExrMagic, 4) != 0 || in.Little<int32_t>() != kExrVersion)
        return "not a single-part scanline OpenEXR file";
    // Attributes run until an empty name. Each value is read whole by its size, so unknown
    // attributes are passed over.
    for (std::string name = in.Text(); !name.empty() && !in.Failed(); name = in.Text()) {
        const std::string type = in.Text();
        const int32_t size = in.Little<int32_t>();
        // A negative size is refused before it is turned into a size_t.
        if (size < 0) return "attribute " + name + " has a negative size";
        std::string value(size_t(size), '\0');
        in.Take(value.data(), value.size());
        Cursor v(value);
        if (name == "channels") layout.channelsOk = ReadExrChannels(v);
        if (name == "compression") layout.uncompressed = value == std::string(1, '\0');
        if (name == "dataWindow")
            for (int32_t& b : layout.box) b = v.Little<int32_t>();
    }
    if (in.Failed()) return "truncated header";
    if (!layout.channelsOk) return "channels are not B, G, R in 32-bit float";
    if (!layout.uncompressed) return "compressed files are not read";
    // An empty string means the header can be used.
    return "";
}

}  // namespace

DecodedRgb<float> DecodeExrRgb(const std::string& bytes) {
    DecodedRgb<float> out;
    Cursor in(bytes);
    ExrLayout layout;
    if ((out.error = ReadExrHeader(in, layout)) != "") return out;
    // Inclusive bounds: box 0, 0, 3, 1 gives w=4 and h=2.
    const int64_t w = int64_t(layout.box[2]) - layout.box[0] + 1,
                  h = int64_t(layout.box[3]) - layout.box[1] + 1;
    // Each pixel needs 12 bytes of floats, so a window larger than the file is refused before
    // allocating.
    if (w <= 0 || h <= 0 || w * h * 12 > int64_t(bytes.size())) {
        out.error = "data window does not fit the file";
        return out;
    }
    out.width = int(w);
    out.height = int(h);
    out.pixels.assign(size_t(3 * w * h), 0.0f);
    std::vector<uint64_t> offsets(static_cast<size_t>(h));
    // The offset table follows the header, one entry per line.
    for (uint64_t& o : offsets) o = in.Little<uint64_t>();
    for (uint64_t o : offsets) {
        in.Seek(o);
        // Makes line y relative to the top of the window.
        const int64_t y = int64_t(in.Little<int32_t>()) - layout.box[1];
        // A wrong y or size seeks past the end, which fails the cursor and so the line.
        if (y < 0 || y >= h || in.Little<int32_t>() != int32_t(w * 12)) in.Seek(bytes.size() + 1);
        for (int c : kChannelOfStored)
            for (int64_t x = 0; x < w && !in.Failed(); ++x)
                out.pixels[size_t(3 * (y * w + x) + c)] = in.Little<float>();
        if (in.Failed()) {
            out.error = "truncated or misplaced scanline";
            return out;
        }
    }
    return out;
}

namespace {

// Length, type, data and the CRC of type and data; the data goes out as it is, never copied.
bool PngChunk(const ByteSink& put, const char* type, const std::string& data) {
    std::string head, tail;
    PutBig32(head, uint32_t(data.size()));
    head.append(type, 4);
    // The CRC covers type and data but not the length.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    PutBig32(tail, uint32_t(crc));
    // Empty data is not passed to put.
    return put(head.data(), head.size()) && (data.empty() || put(data.data(), data.size())) &&
           put(tail.data(), tail.size());
}

// Picks whichever of left, above and upper-left is closest to left + above - upper-left,
// preferring left and then above on ties. E.g. a=10, b=20, c=15 gives p=15 and distances 5, 5, 0,
// so c.
unsigned char Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<unsigned char>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes one row's filter in place; `prior` is the row above, already unfiltered (zeros for the first).
bool Unfilter(int type, unsigned char* row, const unsigned char* prior, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Neighbours lie 3 bytes back, one RGB pixel; outside the row they count as zero.
        const int a = i >= 3 ? row[i - 3] : 0, b = prior[i], c = i >= 3 ? prior[i - 3] : 0;
        switch (type) {
            case 0:
                break;
            case 1:
                row[i] = static_cast<unsigned char>(row[i] + a);
                break;
            case 2:
                row[i] = static_cast<unsigned char>(row[i] + b);
                break;
            case 3:
                // Int arithmetic keeps a + b from wrapping before the halving.
                row[i] = static_cast<unsigned char>(row[i] + (a + b) / 2);
                break;
            case 4:
                row[i] = static_cast<unsigned char>(row[i] + Paeth(a, b, c));
                break;
            default:
                // Any filter type above 4 rejects the image.
                return false;
        }
    }
    return true;
}

size_t PngRawBytes(int width, int height) {
    return size_t(height) * (size_t(width) * 3 + 1);  // each row starts with its filter type
}

}  // namespace

bool WritePngRgb(const ByteSink& put, const unsigned char* rgb, int width, int height) {
    std::string raw;
    raw.reserve(PngRawBytes(width, height));
    const size_t rowBytes = size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        // Every row gets filter byte 0 and its pixels unchanged.
        raw += '\0';  // no filter
        raw.append(reinterpret_cast<const char*>(rgb + size_t(y) * rowBytes), rowBytes);
    }
    // compressBound gives room enough for compress2; the buffer is then shrunk to the packed size.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(packedSize);
    std::string header;
    PutBig32(header, uint32_t(width));
    PutBig32(header, uint32_t(height));
    // Bit depth 8, the colour type, then compression, filter and interlace methods, all 0.
    header += std::string{8, char(kPngRgb), 0, 0, 0};
    return put(reinterpret_cast<const char*>(kPngSignature), sizeof kPngSignature) &&
           PngChunk(put, "IHDR", header) && PngChunk(put, "IDAT", packed) && PngChunk(put, "IEND", "");
}

int64_t PngWriteMemory(int width, int height) {
    const size_t raw = PngRawBytes(width, height);
    // Raw rows and the compression buffer are held at once, plus the chunk allowance.
    return int64_t(raw) + int64_t(compressBound(uLong(raw))) + kPngChunkBytes;
}

std::string EncodePngRgb(const unsigned char* rgb, int width, int height) {
    std::string out;
    WritePngRgb(StringSink(out), rgb, width, height);
    return out;
}

DecodedRgb<unsigned char> DecodePngRgb(const std::string& bytes) {
    DecodedRgb<unsigned char> out;
    Cursor in(bytes);
    unsigned char signature[8];
    in.Take(signature, 8);
    std::string packed, header;
    // Reads chunks until IEND or a failed read. IHDR is kept, IDAT data is joined in order, and
    // other chunks are dropped.
    for (bool end = false; !end && !in.Failed();) {
        const uint32_t size = in.Big32();
        char type[4];
        in.Take(type, 4);
        // A length larger than the whole file is refused before allocating.
        std::string data(size <= bytes.size() ? size : 0, '\0');
        if (size > bytes.size() || !in.Take(data.data(), data.size())) break;
        // The CRC is read past.
        in.Big32();  // CRC
        const std::string name(type, 4);
        if (name == "IHDR") header = data;
        if (name == "IDAT") packed += data;
        end = name == "IEND";
    }
    Cursor h(header);
    // Masking the top bit keeps the int non-negative.
    out.width = int(h.Big32() & 0x7fffffff);
    out.height = int(h.Big32() & 0x7fffffff);
    unsigned char format[5];
    h.Take(format, 5);
    if (std::memcmp(signature, kPngSignature, 8) != 0 || in.Failed() || h.Failed() || format[0] != 8 ||
        format[1] != kPngRgb || format[4] != 0 || out.width == 0 || out.height == 0 ||
        uint64_t(out.width) * out.height > bytes.size() * uint64_t(1032)) {
        out.error = "not an 8-bit RGB PNG without interlacing";
        return out;
    }
    const size_t rowBytes = size_t(out.width) * 3;
    // Each row is one filter byte plus three bytes per pixel.
    std::string raw(size_t(out.height) * (rowBytes + 1), '\0');
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                   reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK ||
        rawSize != raw.size()) {
        out.error = "damaged image data";
        return out;
    }
    out.pixels.assign(size_t(out.height) * rowBytes, 0);
    // Serves as the row above the first row, which PNG counts as all zeros.
    const std::vector<unsigned char> zeros(rowBytes, 0);
    for (int y = 0; y < out.height; ++y) {
        unsigned char* row = &out.pixels[size_t(y) * rowBytes];
        // Copies the row without its filter byte, then unfilters it in place against the output
        // row above, already unfiltered.
        std::memcpy(row, &raw[size_t(y) * (rowBytes + 1) + 1], rowBytes);
        if (!Unfilter(static_cast<unsigned char>(raw[size_t(y) * (rowBytes + 1)]), row,
                      y ? row - rowBytes : zeros.data(), rowBytes)) {
            out.error = "unknown row filter";
            return out;
        }
    }
    return out;
}

}  // namespace c4dhost
