// The real Daubrix.so with the monitor's stores in the headless host, one instance on a layer, and a
// call context at frame 5 (24 frames a second) for the stroke tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AeHostTest.h"
#include "ParamPositions.h"
#include "PngBrush.h"
#ifndef _WIN32
#include "SessionForTest.h"
#endif
#include "TavrinEntityStore.h"
#include "TavrinSuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ParamChanges.h"
#include "aehost/SessionTimeline.h"
#include "aehost/StrokePlayback.h"
#include "aehost/UiWindows.h"
#include "foundation/OXLD_AE_Plugin_utilities.h"
#include "foundation/OXLD_Utilities.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinKeyframes.h"
#include "shell/TavrinRenderData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_global_access.h"

inline constexpr A_Time kStrokeFrame5{5, 24};

class StrokeHostTest : public aehost::AeHostTest {
  protected:
    // The system pointer and the pen server are the session's: tests running in parallel each take one.
#ifndef _WIN32
    SessionForTest m_session;
#endif

    static constexpr int32_t kWidth = 48;
    static constexpr int32_t kHeight = 32;

    void SetUp() override {
        m_folder = NewDataFolder();
        ASSERT_FALSE(m_folder.empty());
        ASSERT_EQ(m_host.General().Load(aehost::PluginPath("Daubrix_monitor")), PF_Err_NONE);
        m_instance = PlaceInstance();
        ASSERT_NE(m_instance, nullptr);
        ASSERT_EQ(aehost::Touch(m_host, *m_effect, *m_instance), PF_Err_NONE);
        m_in = m_host.MakeInData(*m_effect, m_instance);
        m_in.current_time = kStrokeFrame5.value;
        m_in.time_scale = kStrokeFrame5.scale;
        m_in.time_step = 1;
        m_in.width = kWidth;
        m_in.height = kHeight;
        m_in.downsample_x = m_in.downsample_y = PF_RationalScale{1, 1};
        m_effectObj.GetCurrent(&m_in);
        ASSERT_NE(m_effectObj.effect, nullptr);
        FillKeyInfoBasicData(&m_in, &m_out, m_key);
        m_key.effect = m_effectObj.effect;
        ASSERT_NE(RenderDataOf(m_key), nullptr);
        ASSERT_NE(RenderDataOf(m_key)->framePaintInfo->store, nullptr) << "the monitor's store";
    }
    void TearDown() override {
        EndUndoGroup(m_key);
        DisposeKeyInfoBasicData(&m_in, m_key);
        m_effectObj.Release();
        EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        m_host.General().Shutdown();
        AeHostTest::TearDown();
        std::filesystem::remove_all(m_folder);
    }
    /// The instance the tests paint on, with its layer in m_layer: by default Daubrix applied to a footage
    /// layer of a new composition.
    virtual aehost::EffectInstance* PlaceInstance() {
        return ApplyDaubrixOnNewLayer(m_effect, &m_layer);
    }
    // A fresh folder for the monitor's data files, named by the variable the platform's default reads.
    static std::string NewDataFolder() {
#ifdef _WIN32
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("daubrix_stroke_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        _putenv_s("ALLUSERSPROFILE", folder.string().c_str());
        return folder.string();
#else
        char folder[] = "/tmp/daubrix_stroke_XXXXXX";
        if (mkdtemp(folder) == nullptr) return {};
        setenv("DAUBRIX_DATA_HOME", folder, 1);
        return folder;
#endif
    }
    uint64_t EntityAt(const A_Time& time, A_long position = tavrin::kParamPaintKeyframes) {
        return GetFrameKeyframeByTime(&m_in, m_key.effect, time, position).entityUID;
    }
    /// The undo steps "Daubrix Stroke" made so far.
    int StrokeSteps() {
        int steps = 0;
        for (const auto& group : m_host.ProjectApi().UndoGroups()) steps += group.name == "Daubrix Stroke";
        return steps;
    }
    /// A press along window points, 10 ms apart, released 2 ms after the last; `modifiers` are the
    /// desktop's modifier flags.
    static aehost::PlayedStroke PressAlong(const std::vector<PF_Point>& points, uint64_t modifiers = 0) {
        aehost::PlayedStroke stroke;
        double timeMs = 0;
        for (const PF_Point& p : points) {
            stroke.samples.push_back({float(p.h), float(p.v), timeMs, macos::kPrimaryButtonBit, modifiers});
            timeMs += 10;  // the player itself rests at the press point before moving
        }
        stroke.samples.push_back({float(points.back().h), float(points.back().v), timeMs + 2, 0, modifiers});
        return stroke;
    }
    /// Plays `stroke` in the window as the host and the desktop deliver it (the system pointer, then the
    /// click, drags and release). After each move of the pointer the player waits until the brush's
    /// sampler has read it, however loaded the machine; on `timeline` the session's clock follows too.
    PF_Err PlayIn(aehost::UiHost& ui, aehost::UiWindow& window, const aehost::PlayedStroke& stroke,
                  aehost::SessionTimeline* timeline = nullptr) {
        aehost::WindowStrokeTarget target(ui, *m_effect, m_instance, window);
        aehost::StrokePlayback player(target);
        player.FollowSampler();
        if (timeline != nullptr) player.FollowTimeline(*timeline);
        return player.Play(stroke);
    }
    /// A composition window of 200 × 150 at frame 5 over the layer: the composition at 1/`compPerWindow`,
    /// the layer `compPerWindow` times larger in it (a window pixel is a layer pixel) with its (0, 0) at
    /// `layerOrigin`.
    aehost::UiWindow& OpenLayerWindow(aehost::UiHost& ui, PF_Point layerOrigin, double compPerWindow) {
        aehost::UiWindow& window = ui.OpenWindow(PF_Window_COMP, 200, 150);
        window.zoom = 1 / compPerWindow;
        window.layerToComp.mat[0][0] = window.layerToComp.mat[1][1] = compPerWindow;
        window.layerToComp.mat[2][0] = compPerWindow * layerOrigin.h;
        window.layerToComp.mat[2][1] = compPerWindow * layerOrigin.v;
        window.currentTime = kStrokeFrame5;
        window.layerWidth = kWidth;
        window.layerHeight = kHeight;
        return window;
    }
    /// The monitor's flag: a stroke of some instance is open.
    bool Painting() {
        bool inProgress = false;
        OX_AE_EffectIdentifier painter{};
        TavrinSuiteHandler suite(m_host.Basic());
        suite.With([&](const AEGP_TavrinSuite1& table) { table.StrokeInProgressGet(inProgress, painter); });
        return inProgress;
    }

    TavrinBrushStore* BrushStore() {
        LockedGlobalData global(&m_in);
        return global.Get() != nullptr ? global.Get()->brushStore : nullptr;
    }
    /// A square tip of the given side in the monitor's brush store: `colour` left of column `opaqueColumns`
    /// (all of it by default, opaque black unless told), clear right of it.
    TavrinBrushData* StoreTextureBrush(int32_t side, int32_t opaqueColumns = -1,
                                       PF_PixelFloat colour = {1.0f, 0.0f, 0.0f, 0.0f}) {
        TavrinBrushStore* store = BrushStore();
        if (store == nullptr) return nullptr;
        auto* brush = static_cast<TavrinBrushData*>(store->NewItem());
        EXPECT_NE(brush, nullptr);
        EXPECT_EQ(brush->texture.Create(side, side), PF_Err_NONE);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < (opaqueColumns < 0 ? side : opaqueColumns); ++x)
                brush->texture.At(x, y) = colour;
        brush->loaded = 1;
        store->Add(brush);
        return brush;
    }

    /// A 40-pixel tip opaque white on its left half as a texture entry of the instance's brush gallery,
    /// with the brush values that show it whole (size 40, hard, round). The gallery's second entry covers
    /// 90..139; its inside from 92 shows the tip scaled to 46 pixels: white at (100, 45), not at (130, 45).
    void ListHalfWhiteTipInGallery() {
        for (const auto& [index, value] : {std::pair{tavrin::kParamSize, 40},
                                           {tavrin::kParamHardness, 100},
                                           {tavrin::kParamRoundness, 100}})
            ASSERT_EQ(aehost::UserChangesParam(m_host, *m_effect, *m_instance, index, value), PF_Err_NONE);
        const TavrinBrushData* brush = StoreTextureBrush(40, 20, {1.0f, 1.0f, 1.0f, 1.0f});
        ASSERT_NE(brush, nullptr);
        tavrin::BrushParams record;
        record.uid = brush->identifier;
        record.kind = tavrin::kBrushKindTexture;
        m_key.block->gallery.brushParams[record.uid] = record;
        m_key.block->gallery.galleryStamp = OX_GenerateUID64();
    }
    /// The new texture brush's PNG taken from a square of side 8 across a red and a blue half: it reads
    /// back 8 × 8, red at its first pixel and blue at its last.
    static void ExpectRedToBluePngBrush(const std::string& file) {
        tavrin::PngBrushImage image;
        std::string error;
        ASSERT_TRUE(tavrin::LoadPngBrushImage(file, image, error)) << file << ": " << error;
        ASSERT_EQ(image.width, 8u);
        ASSERT_EQ(image.height, 8u);
        EXPECT_EQ(std::vector<unsigned>(image.rgba.begin(), image.rgba.begin() + 4),
                  (std::vector<unsigned>{255, 0, 0, 255}));
        EXPECT_EQ(std::vector<unsigned>(image.rgba.end() - 4, image.rgba.end()),
                  (std::vector<unsigned>{0, 0, 255, 255}));
    }
    /// Whether the window's pixel is near white.
    static bool WindowWhiteAt(const aehost::UiWindow& window, int x, int y) {
        const std::vector<unsigned char> rgba = window.Rgba();
        const unsigned char* px = &rgba[(std::size_t(y) * std::size_t(window.Width()) + std::size_t(x)) * 4];
        return px[0] > 200 && px[1] > 200 && px[2] > 200;
    }

    std::string m_folder;
    aehost::EffectModule* m_effect = nullptr;
    aehost::Layer* m_layer = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
    PF_InData m_in{};
    PF_OutData m_out{};
    OX_AE_EffectObj m_effectObj{m_host.Basic()};
    KeyInfo m_key;
};
