// Data-file throughput of our codec (libdeflate, level 1) and of zlib at level 1, side by side on the
// same payloads: encode and decode in memory, and whole writes and reads through files. Payloads: sparse
// frame paint (a few strokes on a 1920×1080 layer), dense frame paint (every pixel of 1920×1080) and a
// glimmet paint. Ends with one `ratio` line per comparison (our MB/s over zlib's) and the file sizes; the
// figure that matters is `ratio datafile-roundtrip-<payload> zlib1`, a write and a read whose decoded bytes
// are compared with the written ones. Reads decode into a fresh block as the storage thread gets it.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ConsoleOptions.h"
#include "DataFileCodec.h"
#include "DataFileIO.h"
#include "LittleEndian.h"
#include "PaintPayload.h"
#include "TavrinSamples.h"
#include "foundation/OXLD_Memory_Handler.h"

namespace {

using namespace tavrin;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr char kOurs[] = "daubrix";
constexpr char kPeer[] = "zlib1";
constexpr int kRepetitions = 3;

struct Input {
    const char* name;
    int32_t kind;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> NewPayload(int32_t kind, int32_t width, int32_t height, int32_t count) {
    std::vector<uint8_t> payload(size_t(*PaintDataSize(kind, count)) + 8, 0);
    WritePaintPayloadHeader({static_cast<TavrinEntityTypes>(kind), 1, width, height, count}, payload);
    return payload;
}

template <class T>
void PutSample(std::vector<uint8_t>& payload, int32_t offset, int32_t index, const T& sample) {
    std::memcpy(payload.data() + offset + size_t(index) * sizeof(T), &sample, sizeof(T));
}

// A painted pixel as a soft round brush leaves it: colour of the stroke, coverage falling off outward.
TavrinFrameSampleData PaintedPixel(int16_t x, int16_t y, float coverage, float hue) {
    TavrinFrameSampleData s;
    s.red = 0.8f * hue, s.green = 0.3f, s.blue = 1.0f - hue, s.alpha = 1.0f;
    s.x = x, s.y = y, s.coverage = coverage, s.operation = 1;
    s.paintWeight = coverage, s.keepWeight = 1.0f - coverage, s.restoreWeight = 0.0f;
    return s;
}

// Strokes of a 24-pixel brush along sine curves across the layer: about 5% of the pixels.
Input SparseFrame() {
    std::vector<TavrinFrameSampleData> samples;
    for (int stroke = 0; stroke < 6; ++stroke) {
        for (int x = 100; x < kWidth - 100; ++x) {
            const int centre = 150 + stroke * 150 + int(60.0 * std::sin(x / 90.0 + stroke));
            for (int dy = -12; dy <= 12; ++dy) {
                const float coverage = 1.0f - float(std::abs(dy)) / 13.0f;
                samples.push_back(PaintedPixel(int16_t(x), int16_t(centre + dy), coverage, stroke / 6.0f));
            }
        }
    }
    std::vector<uint8_t> payload = NewPayload(kTavrinFramePaint, kWidth, kHeight, int32_t(samples.size()));
    for (size_t i = 0; i < samples.size(); ++i) PutSample(payload, 20, int32_t(i), samples[i]);
    return {"sparse_frame", kTavrinFramePaint, std::move(payload)};
}

// Every pixel painted: a smooth gradient with a little grain, as a full-frame paint-over leaves it.
Input DenseFrame() {
    std::vector<uint8_t> payload = NewPayload(kTavrinFramePaint, kWidth, kHeight, kWidth * kHeight);
    std::mt19937 random(1920);
    std::uniform_real_distribution<float> grain(-0.01f, 0.01f);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            TavrinFrameSampleData s = PaintedPixel(int16_t(x), int16_t(y), 1.0f, float(x) / kWidth);
            s.green = float(y) / kHeight + grain(random);
            PutSample(payload, 20, y * kWidth + x, s);
        }
    }
    return {"dense_frame", kTavrinFramePaint, std::move(payload)};
}

// Glued paint on a surface: reference positions vary smoothly over a 600 × 500 cell patch, four meshes.
Input GlimmetPaint() {
    constexpr int32_t kCols = 600, kRows = 500;
    std::vector<uint8_t> payload = NewPayload(kTavrinGlimmetPaint, 0, 0, kCols * kRows);
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t c = 0; c < kCols; ++c) {
            TavrinGlimmetSampleData s;
            s.red = 0.2f, s.green = float(c) / kCols, s.blue = 0.7f, s.alpha = 1.0f;
            s.cellX = int16_t(400 + c), s.cellY = int16_t(200 + r), s.strength = 1.0f, s.operation = 1;
            s.refX = 0.1f + c * 0.0013f, s.refY = 0.2f + r * 0.0011f, s.refZ = 0.5f + c * r * 1e-7f,
            s.refW = 1.0f;
            s.radius = 1.5f, s.radiusSquared = 2.25f, s.idAlpha = 1.0f, s.meshGroup = (c / 150);
            PutSample(payload, 12, r * kCols + c, s);
        }
    }
    return {"glimmet", kTavrinGlimmetPaint, std::move(payload)};
}

const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = {SparseFrame(), DenseFrame(), GlimmetPaint()};
    return inputs;
}

// zlib's side of each step, shaped like ours: the same header, the same file writer and reader.
bool ZlibEncode(std::span<const uint8_t> payload, HeapBytes& image) {
    uLongf streamSize = compressBound(uLong(payload.size()));
    if (image.Allocate(kDataFileHeaderSize + streamSize).empty()) return false;
    if (compress2(image.Bytes().data() + kDataFileHeaderSize, &streamSize, payload.data(),
                  uLong(payload.size()), 1) != Z_OK) {
        return false;
    }
    StoreInt32LE(image.Bytes(), 0, 0);
    StoreInt32LE(image.Bytes(), 4, int32_t(payload.size()));
    image.Shrink(kDataFileHeaderSize + streamSize);
    return true;
}

bool ZlibInflate(std::span<const uint8_t> image, std::span<uint8_t> payload) {
    uLongf produced = uLongf(payload.size());
    return uncompress(payload.data(), &produced, image.data() + kDataFileHeaderSize,
                      uLong(image.size() - kDataFileHeaderSize)) == Z_OK &&
           produced == payload.size();
}

bool OursEncode(std::span<const uint8_t> payload, HeapBytes& image) {
    return EncodeDataFile(payload, image);
}

struct Codec {
    const char* name;
    bool (*encode)(std::span<const uint8_t>, HeapBytes&);
    bool (*inflate)(std::span<const uint8_t> image, std::span<uint8_t> payload);  // of the announced size
};

const Codec kCodecs[] = {{kOurs, OursEncode, InflateDataFile}, {kPeer, ZlibEncode, ZlibInflate}};

std::map<std::string, size_t>& CompressedSizes() {
    static std::map<std::string, size_t> sizes;
    return sizes;
}

// A fetched payload's memory as the storage thread gets it: a cross-plug-in block (the C heap when no
// host is there), fresh for every read; the entity keeps it, so it cannot be reused.
class FetchedPayload {
  public:
    FetchedPayload() = default;
    FetchedPayload(const FetchedPayload&) = delete;
    FetchedPayload& operator=(const FetchedPayload&) = delete;
    ~FetchedPayload() { m_memory.Dispose(m_block); }

    std::span<uint8_t> Allocate(size_t size) {
        m_memory.Dispose(m_block);
        m_block = m_memory.Allocate(size == 0 ? 1 : size);
        m_size = size;
        return Bytes();
    }
    std::span<uint8_t> Bytes() const { return {static_cast<uint8_t*>(m_block.data), m_size}; }

  private:
    OXLD_CrossMemHandler m_memory;
    OXLD_CrossMem m_block{};
    size_t m_size = 0;
};

// What one benchmark keeps between iterations: its file, a ready image of the payload and the payload
// of the last fetch.
struct Scratch {
    std::string path;
    HeapBytes image;
    HeapBytes payload;
    FetchedPayload fetched;
};

bool EncodeOnce(const Input& input, const Codec& codec, Scratch& scratch) {
    return codec.encode(input.payload, scratch.image);
}

// Decoding alone, into a payload buffer that is already in memory (fresh memory costs the same for both).
bool DecodeOnce(const Input&, const Codec& codec, Scratch& scratch) {
    return codec.inflate(scratch.image.Bytes(), scratch.payload.Bytes());
}

// A whole write: encode into a fresh heap image, write it with one write, free it.
bool WriteOnce(const Input& input, const Codec& codec, Scratch& scratch) {
    HeapBytes image;
    return codec.encode(input.payload, image) &&
           WriteDataFileImage(scratch.path, image.Bytes()) == DataFileWriteResult::kWritten;
}

// A whole read as a fetch does it: the file into a heap image, decoded into a fresh block, checked.
bool FetchOnce(const Input& input, const Codec& codec, const std::string& path, FetchedPayload& payload) {
    HeapBytes image;
    const auto bytes = ReadDataFileImage(path, image.Allocator());
    const std::optional<size_t> size = bytes ? DataFilePayloadSize(*bytes) : std::nullopt;
    if (!size || payload.Allocate(*size).size() != *size) return false;
    AdviseHugePages(payload.Bytes());  // as the data-file reader does before it decodes
    return codec.inflate(*bytes, payload.Bytes()) && ReadPaintPayload(input.kind, payload.Bytes()).info;
}

bool ReadOnce(const Input& input, const Codec& codec, Scratch& scratch) {
    FetchedPayload payload;
    return FetchOnce(input, codec, scratch.path, payload);
}

// A write, then a read as a fetch does it; the fetched payload is kept in the scratch so that it can be
// compared with the written one after the timed loop.
bool RoundTripOnce(const Input& input, const Codec& codec, Scratch& scratch) {
    return WriteOnce(input, codec, scratch) && FetchOnce(input, codec, scratch.path, scratch.fetched);
}

bool SamePayload(const Input& input, const Scratch& scratch) {
    const std::span<uint8_t> fetched = scratch.fetched.Bytes();
    return fetched.size() == input.payload.size() &&
           std::memcmp(fetched.data(), input.payload.data(), input.payload.size()) == 0;
}

struct Step {
    const char* name;
    bool (*once)(const Input&, const Codec&, Scratch&);
};

const Step kSteps[] = {{"encode", EncodeOnce},
                       {"decode", DecodeOnce},
                       {"write", WriteOnce},
                       {"read", ReadOnce},
                       {"roundtrip", RoundTripOnce}};

// Every step starts from the payload's image on disk and in memory, and runs once untimed so that the
// first contender does not pay for cold memory.
void RunStep(benchmark::State& state, const Input& input, const Codec& codec, const Step& step) {
    Scratch scratch;
    scratch.path = (std::filesystem::temp_directory_path() /
                    (std::string("daubrix-bench-") + input.name + "-" + codec.name + ".tqf"))
                       .string();
    if (!codec.encode(input.payload, scratch.image) ||
        scratch.payload.Allocate(input.payload.size()).empty() ||
        WriteDataFileImage(scratch.path, scratch.image.Bytes()) != DataFileWriteResult::kWritten ||
        !step.once(input, codec, scratch)) {
        state.SkipWithError("setup failed");
        return;
    }
    CompressedSizes()[std::string(input.name) + " " + codec.name] = scratch.image.Size();
    for (auto _ : state) {
        if (!step.once(input, codec, scratch)) state.SkipWithError("step failed");
    }
    if (step.once == RoundTripOnce && !SamePayload(input, scratch))
        state.SkipWithError("the payload read back differs from the one written");
    std::filesystem::remove(scratch.path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.payload.size()));
}

std::string BenchName(const Step& step, const Input& input, const Codec& codec) {
    return std::string(step.name) + "/" + input.name + "/" + codec.name;
}

// Keeps the best bytes per second of each benchmark's repetitions for the ratio lines: on a shared
// machine the best of a few runs is the figure least disturbed by other work. The rates are of the
// thread's processor time, which leaves out the time a write waits for the disk (the flushes that make it
// survive a power cut); the wall-clock rates, kept beside them, count that wait.
class RateReporter : public benchmark::ConsoleReporter {
  public:
    RateReporter() : ConsoleReporter(ConsoleOptions()) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.run_type != Run::RT_Iteration || rate == run.counters.end()) continue;
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find("/repeats:"));
            const double cpuRate = rate->second.value;
            m_rates[name] = std::max(m_rates[name], cpuRate);
            if (run.GetAdjustedRealTime() > 0) {
                const double wallRate = cpuRate * run.GetAdjustedCPUTime() / run.GetAdjustedRealTime();
                m_wallRates[name] = std::max(m_wallRates[name], wallRate);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Rate(const std::string& name) const { return Best(m_rates, name); }
    double WallRate(const std::string& name) const { return Best(m_wallRates, name); }

  private:
    static double Best(const std::map<std::string, double>& rates, const std::string& name) {
        const auto it = rates.find(name);
        return it == rates.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> m_rates;
    std::map<std::string, double> m_wallRates;
};

// After the console reporter's last line, which leaves a colour reset pending on the next one.
void PrintFigures(const RateReporter& reporter) {
    std::fflush(stdout);
    std::cout << std::endl;
    std::cout.flush();
    for (const Step& step : kSteps) {
        for (const Input& input : Inputs()) {
            const double ours = reporter.Rate(BenchName(step, input, kCodecs[0]));
            const double peer = reporter.Rate(BenchName(step, input, kCodecs[1]));
            if (ours <= 0 || peer <= 0) continue;
            if (step.once == RoundTripOnce) {
                std::printf("ratio datafile-roundtrip-%s %s %.2f\n", input.name, kPeer, ours / peer);
                const double oursWall = reporter.WallRate(BenchName(step, input, kCodecs[0]));
                const double peerWall = reporter.WallRate(BenchName(step, input, kCodecs[1]));
                if (oursWall > 0 && peerWall > 0)
                    std::printf("wall-clock datafile-roundtrip-%s %s %.2f\n", input.name, kPeer,
                                oursWall / peerWall);
            } else {
                std::printf("ratio %s_%s %s %.2f\n", step.name, input.name, kPeer, ours / peer);
            }
        }
    }
    for (const Input& input : Inputs()) {
        const size_t ours = CompressedSizes()[std::string(input.name) + " " + kOurs];
        const size_t peer = CompressedSizes()[std::string(input.name) + " " + kPeer];
        if (ours > 0 && peer > 0) {
            std::printf("size %s payload %zu %s %zu %s %zu\n", input.name, input.payload.size(), kOurs, ours,
                        kPeer, peer);
        }
    }
}

// True when the command line sets the repetitions; a benchmark's own count would override them.
bool RepetitionsGiven(int argc, char** argv) {
    return std::any_of(argv + 1, argv + argc, [](const char* argument) {
        return std::string_view(argument).starts_with("--benchmark_repetitions");
    });
}

}  // namespace

int main(int argc, char** argv) {
    const bool repetitionsGiven = RepetitionsGiven(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const Step& step : kSteps) {
        for (const Input& input : Inputs()) {
            for (const Codec& codec : kCodecs) {
                auto* bench =
                    benchmark::RegisterBenchmark(BenchName(step, input, codec).c_str(), RunStep,
                                                 std::cref(input), std::cref(codec), std::cref(step));
                bench->Unit(benchmark::kMillisecond);
                if (!repetitionsGiven) bench->Repetitions(kRepetitions);
            }
        }
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintFigures(reporter);
    benchmark::Shutdown();
    return 0;
}
