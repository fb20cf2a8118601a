// Brush converter figures: reader MB/s and brushes per second on the outside fixtures and on a
// generated set of 200 sampled tips (sides 64 to 2,500 pixels, PackBits), and the peak memory of
// converting the largest tip. A floor in the same run: the PNG encoding and writing of the same tips
// alone; prints `ratio brushport png-encode <floor time ÷ convert time>` (1 would mean the conversion
// costs nothing beyond its PNG files).

#include <benchmark/benchmark.h>
#include <lodepng.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "AbrFixtureWriter.h"
#include "BrushWriter.h"
#include "ConsoleOptions.h"
#include "abraxa.h"

namespace fs = std::filesystem;
using namespace abrtest;

namespace {

// GeneratedSide divides by kGeneratedTips - 1, so this count must stay at least 2.
constexpr int kGeneratedTips = 200;
constexpr int kSmallestSide = 64;
constexpr int kLargestSide = 2500;

/// A soft round tip with a little grain, as painted tips look: mostly transparent margins.
TipSpec SoftRoundTip(int side, int n) {
    TipSpec tip;
    tip.bottom = side;
    tip.right = side;
    tip.compression = 1;
    tip.id = TipId(n);
    // One alpha byte per pixel, row by row, side x side of them; the product is taken in size_t.
    tip.samples.resize(static_cast<size_t>(side) * side);
    const double radius = side / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Distance of the pixel's centre from the tip's centre, in radii: about 0 in the
            // middle, 1 on the inscribed circle.
            double r = std::hypot(x + 0.5 - radius, y + 0.5 - radius) / radius;
            // Near the centre the falloff gives about 235, plus a grain of 0 to 20 that shifts
            // with the tip index n, so tips of one side still differ; past the circle the alpha is
            // 0, which leaves the corners transparent.
            double alpha = r >= 1 ? 0 : std::pow(1 - r, 1.5) * 235 + ((x * 31 + y * 17 + n) % 21);
            // The min keeps centre pixels with full grain (235 + 20) at 255.
            tip.samples[static_cast<size_t>(y) * side + x] =
                static_cast<uint8_t>(r >= 1 ? 0 : std::min(255.0, alpha));
        }
    }
    return tip;
}

/// Sides spaced geometrically from the smallest to the largest, like a real set: many small tips.
int GeneratedSide(int i) {
    // Index i = 0 gives 64 and i = 99 gives about 396, near the geometric mean 400; the cast
    // truncates.
    return static_cast<int>(kSmallestSide *
                            std::pow(double(kLargestSide) / kSmallestSide, i / double(kGeneratedTips - 1)));
}

// Each tip gets one descriptor object named "Tip " plus a letter cycling A to Z, carrying its side
// and id; firstSide is used only when geometric is false.
Bytes SetOfTips(int count, int firstSide, bool geometric) {
    std::vector<TipSpec> tips;
    DescriptorWriter d;
    // The list's count is written before the objects, so it must match the loop's count.
    d.List("Brsh", count);
    for (int i = 0; i < count; ++i) {
        tips.push_back(SoftRoundTip(geometric ? GeneratedSide(i) : firstSide, i));
        BrushObject(d, u"Tip " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)), tips.back().right,
                    tips.back().id);
    }
    return V6File(2, tips, &d.Data());
}

const Bytes& GeneratedSet() {
    // Built once, on the first call, and shared by the reading, PNG and converting rows, so all
    // three work on the same bytes; the rows call it before their timing loops.
    static const Bytes bytes = SetOfTips(kGeneratedTips, 0, true);
    return bytes;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty byte string.
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

std::string FixturePath(const std::string& name) {
    return std::string(DAUBRIX_FIXTURES_DIR) + "/abr/" + name + "/src.abr";
}

void ReadBytes(benchmark::State& state, const Bytes& bytes) {
    // Both counts are overwritten on each pass; the counters below use the last pass's values, and
    // the iteration-invariant rate multiplies them by the iteration count over the elapsed time.
    size_t brushes = 0, pixels = 0;
    for (auto _ : state) {
        std::vector<abraxa::brush> tips;
        std::vector<abraxa::SettingsList> settings;
        int version = 0;
        std::ostringstream log;
        abraxa::LoadAbrBytes(bytes, "bench.abr", "-i", tips, settings, version, log);
        brushes = settings.size();
        pixels = 0;
        // Four bytes per tip pixel, so this counts pixels.
        for (const auto& tip : tips) pixels += tip.pixels.size() / 4;
        benchmark::DoNotOptimize(tips.data());
    }
    // Input bytes are compressed; tip pixels are what the reader makes of them.
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // Counted against the compressed input size, so this rate is MB/s of the file read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["brushes/s"] =
        benchmark::Counter(double(brushes), benchmark::Counter::kIsIterationInvariantRate);
}

void ConvertFile(benchmark::State& state, const std::string& path) {
    // The process id in the name keeps concurrent runs from writing into one directory.
    const fs::path out = fs::temp_directory_path() / ("brushport-bench-" + std::to_string(getpid()));
    fs::create_directories(out);
    size_t brushes = 0;
    for (auto _ : state) {
        std::vector<abraxa::SettingsList> settings;
        std::ostringstream log;
        abraxa::convert_abr_to_png(path, "-i", out.string(), settings, log);
        brushes = settings.size();
    }
    // Removal comes after the timing loop, so writing the PNG files is timed but deleting them is
    // not.
    fs::remove_all(out);
    state.counters["brushes/s"] =
        benchmark::Counter(double(brushes), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadFixture(benchmark::State& state, const std::string& name) {
    // The row is skipped, not failed, when the fixture file is not on disk.
    if (!fs::exists(FixturePath(name))) return state.SkipWithError("fixtures absent");
    ReadBytes(state, ReadFileBytes(FixturePath(name)));
}

void BM_ConvertFixture(benchmark::State& state, const std::string& name) {
    if (!fs::exists(FixturePath(name))) return state.SkipWithError("fixtures absent");
    ConvertFile(state, FixturePath(name));
}

void BM_ReadGeneratedSet(benchmark::State& state) {
    ReadBytes(state, GeneratedSet());
}

// The PNG files of the generated set's tips, encoded and written as the converter writes them.
void BM_PngEncodeGeneratedSet(benchmark::State& state) {
    std::vector<abraxa::brush> tips;
    std::vector<abraxa::SettingsList> settings;
    int version = 0;
    std::ostringstream log;
    // Reading and canvas building happen once before the loop, so only encoding and writing are
    // timed.
    abraxa::LoadAbrBytes(GeneratedSet(), "bench.abr", "-i", tips, settings, version, log);
    std::vector<std::vector<uint8_t>> canvases;
    std::vector<int64_t> sides;
    for (const auto& tip : tips) {
        int64_t side = 0;
        // BuildTipCanvas sets side; lodepng's default encode takes 8-bit RGBA, side x side pixels.
        canvases.push_back(abraxa::BuildTipCanvas(tip, side));
        sides.push_back(side);
    }
    const fs::path out = fs::temp_directory_path() / ("brushport-bench-png-" + std::to_string(getpid()));
    fs::create_directories(out);
    for (auto _ : state) {
        for (size_t k = 0; k < canvases.size(); ++k) {
            const std::string path = (out / ("tip" + std::to_string(k) + ".png")).string();
            // A non-zero lodepng result ends the row with an error.
            if (lodepng::encode(path, canvases[k], unsigned(sides[k]), unsigned(sides[k])) != 0)
                return state.SkipWithError("PNG encoder failed");
        }
    }
    fs::remove_all(out);
    state.counters["tips"] = double(canvases.size());
}

void BM_ConvertGeneratedSet(benchmark::State& state) {
    const fs::path file =
        fs::temp_directory_path() / ("brushport-bench-set-" + std::to_string(getpid()) + ".abr");
    // The temporary stream is flushed and closed at the end of this statement, before ConvertFile
    // opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(GeneratedSet().data()),
               static_cast<std::streamsize>(GeneratedSet().size()));
    ConvertFile(state, file.string());
    fs::remove(file);
}

/// Peak resident memory, in kilobytes, of the brushport command run with `args` in a fresh process.
long CommandPeakKb(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        // argv[0] is the command path; the strings outlive the exec because the child's args are
        // not touched before it.
        std::vector<char*> argv{const_cast<char*>(BRUSHPORT_COMMAND)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The converter's output goes to /dev/null so it does not mix into the table.
        freopen("/dev/null", "w", stdout);
        execv(BRUSHPORT_COMMAND, argv.data());
        // Reached only if execv fails; _exit keeps the child from flushing stdio buffers copied
        // from the parent.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the child's resource use; ru_maxrss is its peak resident size, in kilobytes on
    // Linux.
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

void BM_PeakMemoryLargestTip(benchmark::State& state) {
    const fs::path dir = fs::temp_directory_path() / ("brushport-bench-peak-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "Largest.abr").string();
    {
        // The bytes are freed and the file closed at the end of this block, before any fork, so
        // the children inherit less.
        const Bytes bytes = SetOfTips(1, kLargestSide, false);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    long idle = 0, peak = 0;
    for (auto _ : state) {
        // A run with no arguments gives the command's own baseline; peak - idle is what the
        // conversion adds.
        idle = CommandPeakKb({});
        peak = CommandPeakKb({file, (dir / "out").string()});
    }
    fs::remove_all(dir);
    state.counters["tip_side"] = kLargestSide;
    state.counters["peak_MB"] = double(peak) / 1024;
    state.counters["above_idle_MB"] = double(peak - idle) / 1024;
}

}  // namespace

// First, while this process is small: a forked child's peak counts the memory it inherited.
BENCHMARK(BM_PeakMemoryLargestTip)->Unit(benchmark::kMillisecond)->Iterations(1);
// Each capture passes the fixture's directory name as the extra argument.
BENCHMARK_CAPTURE(BM_ReadFixture, simple, std::string("simple"));
BENCHMARK_CAPTURE(BM_ReadFixture, tilt, std::string("tilt"));
BENCHMARK_CAPTURE(BM_ReadFixture, sample_and_pattern, std::string("sample-and-pattern"));
BENCHMARK_CAPTURE(BM_ConvertFixture, simple, std::string("simple"));
BENCHMARK_CAPTURE(BM_ConvertFixture, tilt, std::string("tilt"));
BENCHMARK_CAPTURE(BM_ConvertFixture, sample_and_pattern, std::string("sample-and-pattern"));
BENCHMARK(BM_ReadGeneratedSet)->Unit(benchmark::kMillisecond);
// One conversion per repetition; the reporter keeps the best of the three for the ratio.
BENCHMARK(BM_ConvertGeneratedSet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PngEncodeGeneratedSet)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

namespace {

// The best of each row's repetitions, for the ratio line.
class BestTimeReporter : public benchmark::ConsoleReporter {
  public:
    BestTimeReporter() : ConsoleReporter(ConsoleOptions()) {}
    std::map<std::string, double> best;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregate rows and runs with no iterations are left out, so nothing divides by zero.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            // Keyed by function name alone, so the repetitions of one row compete for one entry.
            const std::string name = run.run_name.function_name;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            // Keeps the lowest per-iteration real time seen.
            if (!best.count(name) || seconds < best[name]) best[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto convert = reporter.best.find("BM_ConvertGeneratedSet");
    const auto floor = reporter.best.find("BM_PngEncodeGeneratedSet");
    // Floor over convert: a floor of 0.8 s and a conversion of 2.0 s print 0.400; the check on
    // convert guards the division.
    if (convert != reporter.best.end() && floor != reporter.best.end() && convert->second > 0)
        std::printf("ratio brushport png-encode %.3f\n", floor->second / convert->second);
    benchmark::Shutdown();
    return 0;
}
