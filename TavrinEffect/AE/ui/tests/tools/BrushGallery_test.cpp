// The brush gallery over a host of plain values: the grid's columns and content height, the entries
// rebuilt when the stamp changes, a click selecting its brush, and the cross forgetting its brush without
// its entry being freed inside its own event.
#include <gtest/gtest.h>

#include <map>

#include "Tavrin_gallery.h"
#include "ui/OX_UIGlobalData.h"

namespace {

struct AreaEvent final : UITreeEventData {
    OX_Rect area{0, 0, 300, 160};
    int fills = 0;
    OX_WindowPoint WindowPoint() const override { return {}; }
    OX_WindowPoint PreviousWindowPoint() const override { return {}; }
    void SetEventResult(int) override {}
    void FrameRect(const OX_Rect&, float, const OX_RGBA&) override {}
    void FrameEllipse(const OX_Rect&, const OX_RGBA&) override {}
    void DrawPlatformBitmap(const OXLD_PlatformBitmap&, const OX_Rect&) override {}
    void DrawImage(const OXLD_GraphicPortBitmap&, const OX_Rect&) override {}
    void FillRect(const OX_Rect&, const OX_RGBA&) override { ++fills; }
    OX_Rect CurrentArea() const override { return area; }
};

// The instance: brush records by identifier, each removable or not, and the active brush.
struct GalleryHost final : TavrinToolHost {
    GalleryStateView state;
    std::map<std::uint64_t, bool> brushes;
    std::vector<std::uint64_t> selections;
    int rebuilds = 0;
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

    bool GalleryState(GalleryStateView& out) override { return out = state, true; }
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
    void SelectGalleryBrush(std::uint64_t uid) override {
        state.activeBrush = uid;
        selections.push_back(uid);
    }
    void RemoveGalleryBrush(std::uint64_t uid) override {
        brushes.erase(uid);
        state.activeBrush = 0;
        ++state.stamp;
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
    struct NoBlock final : TavrinToolHost {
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
    } host;
    GalleryRig rig;
    rig.global.toolHost = &host;
    rig.Draw();
    EXPECT_EQ(rig.gallery->EntryCount(), 0);
    EXPECT_GT(rig.event.fills, 0) << "the empty frame is drawn";
}

}  // namespace
