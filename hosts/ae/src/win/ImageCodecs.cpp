// PNG through the Windows Imaging Component; OpenEXR has no library in the Windows tree, so EXR footage
// and 32-bit frames are refused with a message.
#include "ImageCodecs.h"

#include <wincodec.h>
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "StreamBytes.h"
#include "platform/OX_WideText.h"

namespace aehost {

namespace {

constexpr char kNoExr[] = "OpenEXR files are not read or written by the Windows host";

// A COM interface pointer released when dropped.
template <class T>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (m_p != nullptr) m_p->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T** Out() { return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }

  private:
    T* m_p = nullptr;
};

// COM for this thread while a file is read or written; a thread set up otherwise before keeps its model.
class ComScope {
  public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT m_result;
};

std::string Failure(const char* what, HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(what) + " failed (" + code + ")";
}

HRESULT MakeFactory(ComRef<IWICImagingFactory>& factory) {
    return CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                            reinterpret_cast<void**>(factory.Out()));
}

bool IsDeepFormat(const WICPixelFormatGUID& format) {
    for (const GUID& deep :
         {GUID_WICPixelFormat64bppRGBA, GUID_WICPixelFormat64bppBGRA, GUID_WICPixelFormat48bppRGB,
          GUID_WICPixelFormat48bppBGR, GUID_WICPixelFormat16bppGray})
        if (IsEqualGUID(format, deep)) return true;
    return false;
}

// 8-bit frames go through BGRA, the layout every PNG codec of the system takes and gives.
void SwapRedBlue(std::vector<unsigned char>& bytes) {
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
}

// 16-bit channels are held little-endian by the system and big-endian in RgbaPixels (file order).
void SwapChannelBytes(std::vector<unsigned char>& bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

// Pixels already in the target layout are copied as they are (not every converter takes a format to
// itself); others go through the system's converter.
std::string CopyConverted(IWICImagingFactory* factory, IWICBitmapSource* frame,
                          const WICPixelFormatGUID& format, RgbaPixels& out) {
    const WICPixelFormatGUID& target = out.deep ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA;
    ComRef<IWICFormatConverter> converter;
    IWICBitmapSource* source = frame;
    if (!IsEqualGUID(format, target)) {
        HRESULT hr = factory->CreateFormatConverter(converter.Out());
        if (SUCCEEDED(hr))
            hr = converter->Initialize(frame, target, WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
        if (FAILED(hr)) return Failure("converting the PNG's pixels", hr);
        source = converter.Get();
    }
    const UINT stride = out.width * (out.deep ? 8u : 4u);
    out.bytes.resize(std::size_t(stride) * out.height);
    const HRESULT hr = source->CopyPixels(nullptr, stride, UINT(out.bytes.size()), out.bytes.data());
    if (FAILED(hr)) return Failure("reading the PNG's pixels", hr);
    if (out.deep) {
        SwapChannelBytes(out.bytes);
    } else {
        SwapRedBlue(out.bytes);
    }
    return "";
}

// `nativeDeep`: 16-bit channels go to the encoder as native little-endian values, as the imaging component
// defines them; otherwise in file order.
std::string EncodeFrame(IWICBitmapEncoder* encoder, const RgbaPixels& pixels, bool nativeDeep) {
    ComRef<IWICBitmapFrameEncode> frame;
    HRESULT hr = encoder->CreateNewFrame(frame.Out(), nullptr);
    if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = frame->SetSize(pixels.width, pixels.height);
    WICPixelFormatGUID format = pixels.deep ? GUID_WICPixelFormat64bppRGBA : GUID_WICPixelFormat32bppBGRA;
    const WICPixelFormatGUID asked = format;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (FAILED(hr)) return Failure("starting the PNG frame", hr);
    // An encoder that answers with another format would write other pixels than ours.
    if (!IsEqualGUID(format, asked)) return "the PNG encoder does not take RGBA pixels";
    std::vector<unsigned char> bytes = pixels.bytes;
    if (pixels.deep && nativeDeep) SwapChannelBytes(bytes);
    if (!pixels.deep) SwapRedBlue(bytes);
    const UINT stride = pixels.width * (pixels.deep ? 8u : 4u);
    hr = frame->WritePixels(pixels.height, stride, UINT(bytes.size()), bytes.data());
    if (SUCCEEDED(hr)) hr = frame->Commit();
    return FAILED(hr) ? Failure("writing the PNG's pixels", hr) : "";
}

// The first IDAT chunk's data of a PNG held in memory, inflated into `out` (its size is what is expected).
bool InflateFirstImageData(const unsigned char* png, std::size_t size, std::vector<unsigned char>& out) {
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::size_t length = std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 |
                                   std::size_t(png[at + 2]) << 8 | png[at + 3];
        if (length > size - at - 12) return false;
        if (std::memcmp(png + at + 4, "IDAT", 4) == 0) {
            uLongf outSize = uLongf(out.size());
            return uncompress(out.data(), &outSize, png + at + 8, uLong(length)) == Z_OK &&
                   outSize == out.size();
        }
        at += length + 12;
    }
    return false;
}

// Whether the system's PNG encoder takes 16-bit channels as native values, as the imaging component
// defines them. Some encoders (wine's) copy the bytes to the file as they come, so the channel order is
// found once by encoding one known pixel into memory and reading the file's bytes back.
bool EncoderTakesNativeDeepChannels(IWICImagingFactory* factory) {
    static const bool native = [factory] {
        const RgbaPixels probe{1, 1, true, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}};
        ComRef<IStream> stream;
        ComRef<IWICBitmapEncoder> encoder;
        HGLOBAL memory = nullptr;
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Out())) ||
            FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
            FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
            !EncodeFrame(encoder.Get(), probe, true).empty() || FAILED(encoder->Commit()) ||
            FAILED(GetHGlobalFromStream(stream.Get(), &memory)))
            return true;
        // One row: its filter byte, then the pixel (every filter leaves a row's first pixel as it is).
        std::vector<unsigned char> row(1 + probe.bytes.size());
        const auto* png = static_cast<const unsigned char*>(GlobalLock(memory));
        const bool read = png != nullptr && InflateFirstImageData(png, GlobalSize(memory), row);
        if (png != nullptr) GlobalUnlock(memory);
        return !read || row[1] == probe.bytes[0];
    }();
    return native;
}

}  // namespace

std::string DecodePngFile(const std::string& path, RgbaPixels& out) {
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty()) return "not a valid UTF-8 path";
    ComScope com;
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    HRESULT hr = MakeFactory(factory);
    if (FAILED(hr)) return Failure("starting the imaging component", hr);
    hr = factory->CreateDecoderFromFilename(wide.c_str(), &GUID_VendorMicrosoft, GENERIC_READ,
                                            WICDecodeMetadataCacheOnDemand, decoder.Out());
    if (FAILED(hr)) return Failure("opening the PNG", hr);
    GUID container{};
    if (SUCCEEDED(decoder->GetContainerFormat(&container)) &&
        !IsEqualGUID(container, GUID_ContainerFormatPng))
        return "not a PNG file";
    hr = decoder->GetFrame(0, frame.Out());
    WICPixelFormatGUID format{};
    if (SUCCEEDED(hr)) hr = frame->GetSize(&out.width, &out.height);
    if (SUCCEEDED(hr)) hr = frame->GetPixelFormat(&format);
    if (FAILED(hr)) return Failure("reading the PNG", hr);
    out.deep = IsDeepFormat(format);
    return CopyConverted(factory.Get(), frame.Get(), format, out);
}

std::string EncodePng(const RgbaPixels& pixels, std::string& file) {
    ComScope com;
    ComRef<IWICImagingFactory> factory;
    ComRef<IStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    HRESULT hr = MakeFactory(factory);
    if (FAILED(hr)) return Failure("starting the imaging component", hr);
    hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.Out());
    if (FAILED(hr)) return Failure("making the PNG in memory", hr);
    hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out());
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (FAILED(hr)) return Failure("starting the PNG encoder", hr);
    const bool nativeDeep = !pixels.deep || EncoderTakesNativeDeepChannels(factory.Get());
    if (std::string error = EncodeFrame(encoder.Get(), pixels, nativeDeep); !error.empty()) return error;
    hr = encoder->Commit();
    if (SUCCEEDED(hr)) hr = StreamBytes(stream.Get(), file);
    return FAILED(hr) ? Failure("finishing the PNG file", hr) : "";
}

ImageReadResult ReadExrFile(const std::string&) {
    return {{}, kNoExr};
}

std::string EncodeExr(const PF_EffectWorld&, std::string&) {
    return kNoExr;
}

}  // namespace aehost
