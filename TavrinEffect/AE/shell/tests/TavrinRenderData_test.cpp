// The render data's glimmet structures without a host: samples copied into 800,000-byte magazines, entered
// into the lookup in order, and swapped in whole while readers hold the state mutex shared.
#include "shell/TavrinRenderData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "foundation/OX_HostImageBuffer.h"
#include "shell/TavrinGlimmetLoad.h"

namespace {

using tavrin::TavrinGlimmetSampleData;

// Small dabs on distinct places of a 100 x 100 x n lattice in the unit cube; red numbers the sample.
std::vector<TavrinGlimmetSampleData> Samples(int count) {
    std::vector<TavrinGlimmetSampleData> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TavrinGlimmetSampleData& s = samples[static_cast<std::size_t>(i)];
        s.red = float(i);
        s.alpha = s.strength = 1.0f;
        s.refX = (float(i % 100) + 0.5f) / 100;
        s.refY = (float(i / 100 % 100) + 0.5f) / 100;
        s.refZ = (float(i / 10000) + 0.5f) / 4;
        s.radius = 0.001f;
    }
    return samples;
}

// The samples the lookup holds at a sample's place.
std::vector<const TavrinGlimmetSampleData*> LookedUp(TavrinSuperLUT& lut, const TavrinGlimmetSampleData& at) {
    TavrinMeshAccessData access;
    lut.GetSamplesArray(at.refX, at.refY, at.refZ, access);
    if (access.currentSamples == nullptr) return {};
    return {access.currentSamples->begin(), access.currentSamples->end()};
}

TEST(GlimmetData, TenThousandSamplesFillExactlyOneMagazine) {
    struct Case {
        int samples;
        int magazines;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{9999, 1}, Case{10000, 1}, Case{10001, 2}, Case{20001, 3}}) {
        const std::vector<TavrinGlimmetSampleData> samples = Samples(c.samples);
        const TavrinGlimmetData data = BuildGlimmetData(nullptr, samples);
        const TavrinSampleArrayRepository& repository = *data.sampleRepository;
        EXPECT_EQ(repository.SampleCount(), c.samples);
        EXPECT_EQ(repository.Dispenser().MagazineCount(), c.magazines) << c.samples << " samples";
        EXPECT_EQ(data.superLUT->IsEmpty(), c.samples == 0);
        for (int i = 0; i < c.samples; i += (i % 10000 == 9999 ? 1 : 997)) {
            // Sample i: magazine i / 10,000 at offset (i mod 10,000) x 80.
            const char* expected =
                repository.Dispenser().MagazineAddress(i / kGlimmetSamplesPerMagazine) +
                std::size_t(i % kGlimmetSamplesPerMagazine) * sizeof(TavrinGlimmetSampleData);
            EXPECT_EQ(reinterpret_cast<const char*>(repository.Sample(i)), expected) << i;
            const std::vector<const TavrinGlimmetSampleData*> found =
                LookedUp(*data.superLUT, *repository.Sample(i));
            EXPECT_EQ(found, std::vector<const TavrinGlimmetSampleData*>{repository.Sample(i)})
                << "entered, " << i;
            EXPECT_EQ(repository.Sample(i)->red, float(i)) << "copied sample " << i;
        }
        EXPECT_EQ(repository.Sample(c.samples), nullptr) << "past the end";
        EXPECT_EQ(data.supermesh->MeshCount(), c.samples > 0 ? 1 : 0) << "one mesh group";
    }
}

TEST(GlimmetData, TheLastSampleOfAMagazineEndsAtItsLastByte) {
    const TavrinGlimmetData data = BuildGlimmetData(nullptr, Samples(10001));
    const TavrinSampleArrayRepository& repository = *data.sampleRepository;
    EXPECT_EQ(reinterpret_cast<const char*>(repository.Sample(9999)) + sizeof(TavrinGlimmetSampleData),
              repository.Dispenser().MagazineAddress(0) + kGlimmetMagazineBytes);
    EXPECT_EQ(reinterpret_cast<const char*>(repository.Sample(10000)),
              repository.Dispenser().MagazineAddress(1));
}

TEST(RenderData, StartsWithItsInitialValues) {
    TavrinRenderData data(nullptr, nullptr, nullptr);
    EXPECT_EQ(data.ChangeCount(), 0);
    EXPECT_TRUE(data.sampleRepository->Empty());
    EXPECT_TRUE(data.superLUT->IsEmpty());
    EXPECT_EQ(data.brushKind, 1);
    EXPECT_EQ(data.previewBufferStale, 1);
    EXPECT_EQ(data.brushEngineValue39, -1);
    EXPECT_EQ(data.strokeBounds[0], 1000000);
    EXPECT_EQ(data.strokeBounds[3], -1000000);
    EXPECT_TRUE(data.hasSource);
    EXPECT_EQ(data.cachePath[0], '\0');
    data.ReplaceChangeCounter(41);
    EXPECT_EQ(data.ChangeCount(), 41);
}

TEST(RenderData, InitBringsEveryFieldBackToItsInitialValue) {
    TavrinRenderData data(nullptr, nullptr, nullptr);
    data.ReplaceChangeCounter(7);
    data.brushKind = 3;
    data.previewBufferStale = 0;
    data.strokeBounds[2] = 12;
    data.brushEngineValue39 = 5;
    data.hasSource = false;
    data.activeBrushUID = 99;
    data.brushChanged = 1;
    data.stateUID = 17;
    data.glimmetPaintUID = 18;
    std::strcpy(data.cachePath, "/somewhere");
    const TavrinPreviewBuffer* oldPreview = data.previewBuffer.get();
    data.Init(nullptr, nullptr, nullptr);
    EXPECT_EQ(data.ChangeCount(), 0);
    EXPECT_EQ(data.brushKind, 1);
    EXPECT_EQ(data.previewBufferStale, 1);
    EXPECT_EQ(data.strokeBounds[2], -1000000);
    EXPECT_EQ(data.brushEngineValue39, -1);
    EXPECT_TRUE(data.hasSource);
    EXPECT_EQ(data.activeBrushUID, 0u);
    EXPECT_EQ(data.brushChanged, 0);
    EXPECT_EQ(data.stateUID, 0u);
    EXPECT_EQ(data.glimmetPaintUID, 0u);
    EXPECT_EQ(data.cachePath[0], '\0');
    EXPECT_NE(data.previewBuffer.get(), nullptr);
    EXPECT_NE(data.previewBuffer.get(), oldPreview) << "a new preview buffer";
    EXPECT_TRUE(data.sampleRepository->Empty());
}

TEST(RenderData, SwappingTheSameGlimmetPaintTwiceKeepsTheFirst) {
    TavrinRenderData data(nullptr, nullptr, nullptr);
    EXPECT_TRUE(data.SwapGlimmetData(7, BuildGlimmetData(nullptr, Samples(3))));
    const TavrinSampleArrayRepository* first = data.sampleRepository.get();
    EXPECT_FALSE(data.SwapGlimmetData(7, BuildGlimmetData(nullptr, Samples(5))));
    EXPECT_EQ(data.sampleRepository.get(), first);
    EXPECT_EQ(data.glimmetPaintUID, 7u);
    EXPECT_TRUE(data.SwapGlimmetData(8, BuildGlimmetData(nullptr, Samples(0))));
    EXPECT_TRUE(data.sampleRepository->Empty());
}

// Readers query the lookup and read the samples it points into under the shared state mutex while a writer
// swaps in new structures: no reader sees a repository freed under it (run under ThreadSanitizer and ASan).
TEST(RenderData, ReadersNeverSeeStructuresSwappedUnderThem) {
    TavrinRenderData data(nullptr, nullptr, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    const std::vector<TavrinGlimmetSampleData> probes = Samples(60);
    auto reader = [&] {
        while (!stop.load()) {
            std::shared_lock<std::shared_mutex> lock(data.stateMutex);
            float sum = 0;
            int found = 0;
            for (const TavrinGlimmetSampleData& at : probes) {
                for (const TavrinGlimmetSampleData* sample : LookedUp(*data.superLUT, at))
                    sum += sample->radius, ++found;
            }
            EXPECT_LE(found, data.sampleRepository->SampleCount());
            EXPECT_GE(sum, 0.0f);
            ++reads;
        }
    };
    std::thread a(reader), b(reader);
    // At least 40 swaps, and on until the readers have overlapped them (the machine may be busy).
    int last = 0;
    for (uint64_t uid = 1; uid <= 40 || reads.load() < 20; ++uid) {
        last = int(uid % 40 + 1) * 50;
        data.SwapGlimmetData(uid, BuildGlimmetData(nullptr, Samples(last)));
    }
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(data.sampleRepository->SampleCount(), last);
}

// A render holds the render mutex shared: the stroke conversion must wait for it, so it takes that
// very mutex, not one of its own.
TEST(RenderData, StrokeConversionWaitsForARenderInProgress) {
    TavrinRenderData data(nullptr, nullptr, nullptr);
    std::shared_lock<std::shared_mutex> render(data.renderMutex);
    EXPECT_FALSE(tavrin::StrokeConversionLock(*data.strokeConversion).try_lock())
        << "converted while a render reads the grids";
    render.unlock();
    ASSERT_TRUE(tavrin::StrokeConversionLock(*data.strokeConversion).try_lock());
    EXPECT_FALSE(data.renderMutex.try_lock_shared()) << "a render started during a conversion";
    tavrin::StrokeConversionLock(*data.strokeConversion).unlock();
}

}  // namespace

// The fill tool's request for the layer's image: a render on each of the first three idle calls for a
// time, the third also dropping the host's cached frames, then nothing until the time changes; an image
// of the time stops the requests, another tool resets them.
TEST(FillSourceRequest, AsksThreeTimesAndDropsTheCacheOnce) {
    TavrinFillSource fill;
    const A_Time t5{5, 24}, t6{6, 24};
    struct Step {
        A_Time time;
        bool render, invalidate;
    } steps[] = {{t5, true, false},  {t5, true, false}, {t5, true, true}, {t5, false, false},
                 {t5, false, false}, {t6, true, false}, {t6, true, false}};
    for (const Step& s : steps) {
        const FillSourceRequest r = StepFillSourceRequest(fill, true, 1, s.time);
        EXPECT_EQ(r.forceRender, s.render);
        EXPECT_EQ(r.invalidateCache, s.invalidate);
    }
    EXPECT_EQ(fill.state, 1);
    // The renderer's image of the time, with its identifier: found, and nothing more is asked.
    fill.slotBuffer[1] = std::make_unique<OX_HostImageBuffer>();
    fill.slotTime[1] = t6, fill.slotUID[1] = 77;
    EXPECT_FALSE(StepFillSourceRequest(fill, true, 1, t6).forceRender);
    EXPECT_EQ(fill.requestCount, 0);
    EXPECT_EQ(UsableFillSourceSlot(fill, 1, t6), 1);
    EXPECT_EQ(UsableFillSourceSlot(fill, 0, t6), -1) << "an image kept for another kind";
    fill.slotUID[1] = 0;
    EXPECT_EQ(UsableFillSourceSlot(fill, 1, t6), -1) << "not filled by a render yet";
    StepFillSourceRequest(fill, false, 1, t6);
    EXPECT_EQ(fill.state, 0);
    EXPECT_EQ(fill.requestCount, 0);
}
