// The brush gallery over a host of plain values: the grid's columns and content height, the entries
// rebuilt when the stamp changes, a click selecting its brush, and the cross forgetting its brush without
// its entry being freed inside its own event.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "Tavrin_gallery.h"
#include "ui/OX_UIGlobalData.h"

namespace {

struct AreaEvent final : UITreeEventData {
    OX_Rect area{0, 0, 300, 160};
    int fills = 0;
    int squares = 0;  ///< fills of a thumbnail's whole inside (46 x 46)
    int pixels = 0;   ///< fills of a single pixel
    int images = 0;
    OX_WindowPoint WindowPoint() const override { return {}; }
    OX_WindowPoint PreviousWindowPoint() const override { return {}; }
    void SetEventResult(int) override {}
    void FrameRect(const OX_Rect&, float, const OX_RGBA&) override {}
    void FrameEllipse(const OX_Rect&, const OX_RGBA&) override {}
    void DrawPlatformBitmap(const OXLD_PlatformBitmap&, const OX_Rect&) override {}
    void DrawImage(const OXLD_GraphicPortBitmap&, const OX_Rect&) override { ++images; }
    void FillRect(const OX_Rect& r, const OX_RGBA&) override {
        ++fills;
        squares += r.bottom - r.top == 45 && r.right - r.left == 45;
        pixels += r.bottom == r.top && r.right == r.left;
    }
    OX_Rect CurrentArea() const override { return area; }
};

// A tool host that does nothing: the gallery's hosts below answer only what the gallery asks.
struct InertToolHost : TavrinToolHost {
    double GetParamValue(int) override { return 0; }
    void SetParamValue(int, double) override {}
    void ToolChangePreOp() override {}
    void ClearClonePick() override {}
    void SyncToolData() override {}
    int GetKeyframeCount(int) override { return 0; }
    void StartUndoGroup() override {}
    void DeleteAllKeyframes(int) override {}
    void SetEmptyFrameKeyframe(int) override {}
    void DisableCureTimeParam(bool) override {}
    void DisableOnionskinParam(bool) override {}
    void UpdateUniversalBrushes() override {}
    void FrameCacheMesserUpper() override {}
    void GlueWholeFrame(bool) override {}
    void DeleteGlimmet() override {}
    bool HasLayer(int) override { return false; }
    void ShowMessage(const char*) override {}
    double SecondsSinceLastMouseUp() override { return 0; }
    bool StrokeOpen() override { return false; }
    double MergeTime() override { return 0; }
    OXLD_GraphicPortBitmap* Icon(int) override { return nullptr; }
};

// The instance: brush records by identifier, each removable or not, and the active brush.
struct GalleryHost final : InertToolHost {
    GalleryStateView state;
    std::optional<BrushPreviewValues> values;
    std::optional<std::uint64_t> pending;
    std::map<std::uint64_t, bool> brushes;
    std::vector<std::uint64_t> selections;
    int rebuilds = 0;
    std::map<std::uint64_t, TextureInfo> tips;  ///< the brushes' own tips, when the store holds them
    std::vector<int> imageSides;                ///< the side of each port bitmap made

    bool GalleryState(GalleryStateView& out) override { return out = state, true; }
    bool CurrentBrushValues(BrushPreviewValues& out) override {
        if (values) out = *values;
        return values.has_value();
    }
    bool TakePendingBrushSelection(std::uint64_t& uid) override {
        if (!pending) return false;
        uid = *pending;
        pending.reset();
        return true;
    }
    std::vector<GalleryBrushView> GalleryBrushes() override {
        ++rebuilds;
        std::vector<GalleryBrushView> views;
        for (auto [uid, removable] : brushes) {
            GalleryBrushView view;
            view.uid = uid, view.removable = removable, view.side = 2;
            view.thumbnail.assign(16, 1.0f);
            views.push_back(view);
        }
        return views;
    }
    void SetActiveBrushData(std::uint64_t uid) override {
        state.activeBrush = uid;
        selections.push_back(uid);
    }
    void RemoveGalleryBrush(std::uint64_t uid) override {
        brushes.erase(uid);
        state.activeBrush = 0;
        ++state.stamp;
    }
    bool BrushTip(std::uint64_t uid, TextureInfo& tip) override {
        const auto found = tips.find(uid);
        if (found == tips.end()) return false;
        const TextureInfo& from = found->second;
        if (tip.Create(from.Width(), from.Height()) != PF_Err_NONE) return false;
        for (int y = 0; y < from.Height(); ++y) std::copy_n(from.Row(y), from.Width(), tip.Row(y));
        return true;
    }
    std::unique_ptr<OXLD_GraphicPortBitmap> PortImage(const TextureInfo&, int width, int height) override {
        imageSides.push_back(width == height ? width : -1);
        return std::make_unique<OXLD_GraphicPortBitmap>();
    }
};

struct GalleryRig {
    GalleryRig() {
        global.eventData = &event;
        global.toolHost = &host;
        gallery = std::make_unique<BrushGallery>(&global);
        global.rootElement = gallery.get();
    }
    void Draw() { gallery->Draw(); }
    AreaEvent event;
    GalleryHost host;
    OX_UIGlobalData global;
    std::unique_ptr<BrushGallery> gallery;
};

TEST(BrushGalleryTest, ColumnsAndContentHeight) {
    EXPECT_EQ(BrushGallery::Columns(109), 1);
    EXPECT_EQ(BrushGallery::Columns(160), 2);
    EXPECT_EQ(BrushGallery::Columns(10), 1);
    EXPECT_EQ(BrushGallery::ContentHeight(5, 2), 230);
    EXPECT_EQ(BrushGallery::ContentHeight(1, 4), 90);
}

TEST(BrushGalleryTest, EntriesFollowTheRecordsAndScroll) {
    GalleryRig rig;
    rig.host.brushes = {{11, true}, {12, false}, {13, true}, {14, true}};
    rig.event.area = {0, 0, 161, 161};  // 160 x 160 inside: two columns, content 230
    rig.Draw();
    ASSERT_EQ(rig.gallery->EntryCount(), 5);
    EXPECT_EQ(rig.gallery->Entry(0)->Kind(), GalleryEntry::kColourKind);
    EXPECT_EQ(rig.gallery->Entry(2)->Uid(), 12u);
    EXPECT_EQ(rig.gallery->Entry(1)->ChildCount(), 1) << "a removable entry has its cross";
    EXPECT_EQ(rig.gallery->Entry(2)->ChildCount(), 0) << "a memory-only brush has none";
    EXPECT_EQ(rig.gallery->Entry(2)->Rect().left, 20);
    EXPECT_EQ(rig.gallery->Entry(2)->Rect().top, 90);
    EXPECT_EQ(rig.gallery->Entry(3)->Rect().left, 90);
    EXPECT_TRUE(rig.gallery->ScrollBar().IsVisible());
    EXPECT_EQ(rig.gallery->ScrollBar().Rect().right, 159);
    rig.gallery->ScrollBar().SetSliderPhase(1.0f);
    rig.Draw();
    EXPECT_EQ(rig.gallery->Entry(0)->Rect().top, 20 - 70) << "scrolled by the content beyond the view";
    EXPECT_EQ(rig.host.rebuilds, 1) << "the same stamp rebuilds nothing";
}

TEST(BrushGalleryTest, AClickSelectsItsBrushAndAMissingActiveBrushFallsBack) {
    GalleryRig rig;
    rig.host.brushes = {{11, true}};
    rig.host.state.activeBrush = 99;  // no longer in the store
    rig.Draw();
    EXPECT_EQ(rig.host.state.activeBrush, 0u);
    rig.gallery->Entry(1)->MouseDown();
    EXPECT_EQ(rig.host.state.activeBrush, 11u);
    EXPECT_TRUE(rig.gallery->Entry(1)->Active(rig.host.state.activeBrush));
    EXPECT_FALSE(rig.gallery->Entry(0)->Active(rig.host.state.activeBrush));
}

// The cross is a child of its entry: deleting the entry inside the cross's own release would free the
// element being called. The release forgets the brush; the entry goes at the next draw, and the global
// data forgets it as the target.
TEST(BrushGalleryTest, TheCrossForgetsItsBrushAndTheEntryGoesAtTheNextDraw) {
    GalleryRig rig;
    rig.host.brushes = {{11, true}, {12, true}};
    rig.Draw();
    rig.gallery->Entry(1)->MouseDown();
    auto* cross = dynamic_cast<GalleryEntryButtonRemove*>(rig.gallery->Entry(1)->Child(0));
    ASSERT_NE(cross, nullptr);
    rig.global.targetElement = cross;
    cross->MouseUp();
    EXPECT_EQ(rig.gallery->EntryCount(), 3) << "still there during its own event";
    EXPECT_EQ(rig.host.brushes.count(11), 0u);
    rig.Draw();
    ASSERT_EQ(rig.gallery->EntryCount(), 2);
    EXPECT_EQ(rig.gallery->Entry(1)->Uid(), 12u);
    EXPECT_EQ(rig.global.targetElement, nullptr);
    EXPECT_TRUE(rig.gallery->Entry(0)->Active(rig.host.state.activeBrush)) << "the colour brush is active";
}

TEST(BrushGalleryTest, ANewColourReplacesOnlyTheColourEntry) {
    GalleryRig rig;
    rig.Draw();
    rig.host.state.colour[0] = 0.5f;
    ++rig.host.state.stamp;
    rig.Draw();
    EXPECT_EQ(rig.gallery->Entry(0)->Colour()[0], 0.5f);
    EXPECT_EQ(rig.gallery->EntryCount(), 1);
}

TEST(BrushGalleryTest, WithoutASessionBlockNothingIsBuilt) {
    InertToolHost host;  // no session block: no gallery state
    GalleryRig rig;
    rig.global.toolHost = &host;
    rig.Draw();
    EXPECT_EQ(rig.gallery->EntryCount(), 0);
    EXPECT_GT(rig.event.fills, 0) << "the empty frame is drawn";
}

// The previews follow the brush values: the colour entry's tip in the gallery colour, a texture entry's
// tip tinted by the brush colour; unchanged values keep the preview.
TEST(BrushGalleryPreviewTest, PreviewsFollowTheBrushValues) {
    GalleryRig rig;
    rig.host.brushes = {{11, true}};                          // a white 2 x 2 tip
    rig.host.state.colour[0] = rig.host.state.colour[1] = 0;  // a blue gallery colour
    BrushPreviewValues values;
    values.block.size = 40, values.block.hardness = 100, values.block.roundness = 100;
    values.block.tint = 100, values.block.tintMode = 3;
    values.colour[1] = values.colour[2] = 0;  // a red brush colour
    rig.host.values = values;
    rig.Draw();
    EXPECT_EQ(rig.event.squares, 0) << "the preview, not the plain square";
    const TextureInfo& colour = rig.gallery->Entry(0)->Preview();
    ASSERT_EQ(colour.Width(), 40);
    EXPECT_FLOAT_EQ(colour.At(20, 20).alpha, 1.0f);
    EXPECT_FLOAT_EQ(colour.At(20, 20).blue, 1.0f);
    EXPECT_FLOAT_EQ(colour.At(20, 20).red, 0.0f);
    EXPECT_FLOAT_EQ(colour.At(20, 2).alpha, 1.0f) << "a round tip reaches near the top";
    EXPECT_FLOAT_EQ(colour.At(1, 1).alpha, 0.0f) << "and leaves the corners";
    const TextureInfo& texture = rig.gallery->Entry(1)->Preview();
    ASSERT_EQ(texture.Width(), 40) << "the tip scaled to the brush size";
    EXPECT_FLOAT_EQ(texture.At(20, 20).red, 1.0f) << "tinted by the brush colour";
    EXPECT_FLOAT_EQ(texture.At(20, 20).green, 0.0f);

    rig.host.values->block.size = 20, rig.host.values->block.roundness = 20;
    rig.Draw();
    ASSERT_EQ(rig.gallery->Entry(0)->Preview().Width(), 20);
    EXPECT_FLOAT_EQ(rig.gallery->Entry(0)->Preview().At(10, 10).alpha, 1.0f);
    EXPECT_FLOAT_EQ(rig.gallery->Entry(0)->Preview().At(10, 2).alpha, 0.0f) << "flattened by the roundness";
    rig.host.values->block.size = 2000, rig.host.values->block.roundness = 100;
    rig.Draw();
    ASSERT_EQ(rig.gallery->Entry(0)->Preview().Width(), 92) << "twice the thumbnail at most";
    EXPECT_FLOAT_EQ(rig.gallery->Entry(0)->Preview().At(46, 2).alpha, 1.0f) << "the same round shape";
    EXPECT_FLOAT_EQ(rig.gallery->Entry(0)->Preview().At(2, 2).alpha, 0.0f);
}

TEST(BrushGalleryPreviewTest, WithoutBrushValuesTheColourEntryIsItsColour) {
    GalleryRig rig;
    rig.Draw();
    EXPECT_TRUE(rig.gallery->Entry(0)->Preview().Empty());
    EXPECT_EQ(rig.event.squares, 1) << "the colour entry's square";
}

// A selection the toolbox did not take settles in the gallery: a brush with an entry is selected, one
// without falls back to the colour brush.
TEST(BrushGalleryTest, APendingSelectionIsTakenOnce) {
    GalleryRig rig;
    rig.host.brushes = {{11, true}, {12, true}};
    rig.Draw();
    rig.host.pending = 12;
    rig.Draw();
    EXPECT_EQ(rig.host.state.activeBrush, 12u);
    EXPECT_FALSE(rig.host.pending.has_value());
    rig.host.pending = 99;
    rig.Draw();
    EXPECT_EQ(rig.host.state.activeBrush, 0u) << "no entry holds brush 99";
}

// A texture entry's preview comes from the brush's own tip: a 40-pixel tip opaque on its left half only
// keeps its clear right half, which its 2-pixel thumbnail (all white) would lose. Each entry draws its
// picture as one port bitmap, not pixel by pixel, made again only when the preview changes.
TEST(BrushGalleryPreviewTest, ATextureEntryPreviewsItsOwnTipAndEachEntryIsOneBitmap) {
    GalleryRig rig;
    rig.host.brushes = {{11, true}};
    TextureInfo& tip = rig.host.tips[11];
    tip.Create(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) tip.At(x, y) = PF_PixelFloat{1, 1, 1, 1};
    BrushPreviewValues values;
    values.block.size = 40, values.block.hardness = 100, values.block.roundness = 100;
    rig.host.values = values;
    rig.Draw();
    const TextureInfo& preview = rig.gallery->Entry(1)->Preview();
    ASSERT_EQ(preview.Width(), 40);
    EXPECT_FLOAT_EQ(preview.At(10, 20).alpha, 1.0f);
    EXPECT_FLOAT_EQ(preview.At(30, 20).alpha, 0.0f) << "the tip's clear half";
    EXPECT_EQ(rig.host.imageSides, (std::vector<int>{46, 46})) << "one bitmap per entry, the inside's size";
    EXPECT_EQ(rig.event.images, 2);
    EXPECT_EQ(rig.event.pixels, 0) << "nothing drawn pixel by pixel";
    rig.Draw();
    EXPECT_EQ(rig.host.imageSides.size(), 2u) << "unchanged previews keep their bitmaps";
    EXPECT_EQ(rig.event.images, 4);
    rig.host.values->block.size = 20;
    rig.Draw();
    EXPECT_EQ(rig.host.imageSides.size(), 4u) << "new previews, new bitmaps";
}

}  // namespace
