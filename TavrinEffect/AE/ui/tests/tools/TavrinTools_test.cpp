// The composition window's root and toolbox and the tool galleries, driven the way a port drives them:
// hit test, target, mouse call.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../UITreeTestSupport.h"
#include "ParamPositions.h"
#include "TavrinMainCompUI.h"
#include "TavrinToolGalleries.h"

namespace {

// Recording event data with the pointer state and the requests of the tool elements.
class ToolEventData : public RecordingEventData {
  public:
    // Fills are logged as "fill", never as "rect", so SelectedFrames never counts a filled
    // rectangle as a selection frame.
    void FillRect(const OX_Rect& rect, const OX_RGBA& colour) override {
        m_calls.push_back({"fill", rect, colour});
    }
    OX_Rect CurrentArea() const override { return area; }
    bool ButtonHeld() const override { return buttonHeld; }
    int MouseButton() const override { return mouseButton; }
    bool AnyModifierHeld() const override { return modifier; }
    bool SpaceBarHeld() const override { return spaceBar; }
    void RequestCursor(int cursor) override { cursorRequest = cursor; }
    void RequestForceRender() override { forceRender = true; }
    void RequestRedraw(int redraw) override { redrawRequest = redraw; }

    // Read with the field order the resize check relies on, this area is 800 wide and 600 tall, so
    // x 400 and y 300 split its quarters for the snap test.
    OX_Rect area{0, 0, 600, 800};
    bool buttonHeld = false;
    // Button 1 lets DetectHit reach the brush, while 4 makes it return null and end the stroke.
    int mouseButton = 1;
    bool modifier = false;
    bool spaceBar = false;
    int cursorRequest = 0;
    bool forceRender = false;
    int redrawRequest = 0;
};

// Parameters as plain values; every call recorded in order.
class FakeToolHost : public TavrinToolHost {
  public:
    // std::map::operator[] inserts a missing index, so an index with no default reads as 0.
    double GetParamValue(int index) override { return params[index]; }
    void SetParamValue(int index, double value) override {
        params[index] = value;
        // The value is logged truncated to int, so 2.7 is written as "=2" and expected logs can
        // only check whole parts.
        Log("set " + std::to_string(index) + "=" + std::to_string(int(value)));
    }
    void ToolChangePreOp() override { Log("end stroke"); }
    void ClearClonePick() override { Log("clear clone"); }
    void SyncToolData() override { Log("sync"); }
    int GetKeyframeCount(int index) override { return keyframes[index]; }
    void StartUndoGroup() override { Log("undo group"); }
    void DeleteAllKeyframes(int index) override { Log("delete keys " + std::to_string(index)); }
    void SetEmptyFrameKeyframe(int index) override { Log("empty " + std::to_string(index)); }
    void DisableCureTimeParam(bool disable) override { Log(disable ? "merge off" : "merge on"); }
    void DisableOnionskinParam(bool off) override { Log(off ? "onion off" : "onion kept"); }
    void UpdateUniversalBrushes() override { Log("brushes"); }
    void FrameCacheMesserUpper() override { Log("cache"); }
    void GlueWholeFrame(bool liveLayer) override { Log(liveLayer ? "glue layer" : "glue all"); }
    void DeleteGlimmet() override { Log("delete glimmet"); }
    // A layer index never set here reads as false, so by default no layer is present.
    bool HasLayer(int index) override { return layers[index]; }
    void ShowMessage(const char* text) override { message = text; }
    double SecondsSinceLastMouseUp() override { return sinceMouseUp; }
    bool StrokeOpen() override { return strokeOpen; }
    double MergeTime() override { return mergeTime; }
    OXLD_GraphicPortBitmap* Icon(int) override { return nullptr; }

    void Log(const std::string& what) { calls.push_back(what); }

    // Draw mode, draw operation and paint mode start at 1 and onion skin at 0; any other parameter
    // reads as 0.
    std::map<int, double> params{{tavrin::kParamDrawMode, 1},
                                 {tavrin::kParamDrawOperation, 1},
                                 {tavrin::kParamPaintMode, 1},
                                 {tavrin::kParamOnionEnable, 0}};
    std::map<int, int> keyframes;
    std::map<int, bool> layers;
    std::vector<std::string> calls;
    std::string message;
    // Ten seconds since the last release and no open stroke are the defaults; tests lower these to
    // reach the time-based cases.
    double sinceMouseUp = 10;
    bool strokeOpen = false;
    double mergeTime = 1;
};

class FakeBrush : public TavrinCompBrushElement {
  public:
    explicit FakeBrush(OX_UIGlobalData* globalData) : TavrinCompBrushElement(globalData) {
        SetRect(OX_Rect{0, 0, 600, 800});
    }
    void MouseDown() override { ++strokesStarted; }
    void BrushStrokeEnd() override { ++strokesEnded; }
    void StopStrokeThreads() override {}
    void CreateBrushCursor() override { ++cursorsMade; }
    double SecondsSinceLastMouseUp() const override { return sinceMouseUp; }
    // Derived from the counters, so a stroke stays open from MouseDown until a matching
    // BrushStrokeEnd.
    bool StrokeOpen() const override { return strokesStarted > strokesEnded; }

    int strokesStarted = 0;
    int strokesEnded = 0;
    int cursorsMade = 0;
    double sinceMouseUp = 10;
};

struct ToolFixture {
    // The pointers are wired in the body, after all three members are built, so globalData never
    // points at unconstructed members.
    ToolFixture() {
        globalData.eventData = &eventData;
        globalData.toolHost = &host;
    }
    // What a port does with a press: hit test, remember the target, call it.
    OXBaseUIElement* Press(OXBaseUIElement& root, int32_t x, int32_t y) {
        // The point is stored before the hit test, so DetectHit and the element's MouseDown read
        // the same position.
        eventData.m_point = OX_WindowPoint{int16_t(x), int16_t(y)};
        OXBaseUIElement* hit = root.DetectHit(x, y);
        // The target is recorded before the mouse call and is null when nothing is hit, in which
        // case no element is called.
        globalData.targetElement = hit;
        if (hit != nullptr) {
            hit->MouseDown();
        }
        return hit;
    }

    ToolEventData eventData;
    FakeToolHost host;
    OX_UIGlobalData globalData;
};

struct RootFixture : ToolFixture {
    RootFixture() {
        auto brushElement = std::make_unique<FakeBrush>(&globalData);
        // The raw pointer is taken before the move; root owns the brush afterwards, so brush stays
        // valid only while root lives.
        brush = brushElement.get();
        root = std::make_unique<TavrinMainCompUI>(&globalData, std::move(brushElement));
        // Set after construction because the root does not exist while its constructor runs.
        globalData.rootElement = root.get();
    }
    // The centre of toolbox button `i` of group `g` (1-based).
    OX_WindowPoint ButtonCentre(int g, int i) const {
        // g picks the toolbox child at g - 1, while i is used unchanged as the child index within
        // the group, so button 0 is the first one.
        auto& group = dynamic_cast<OXBaseUIElement&>(*root->Toolbox().Child(g - 1));
        const OX_Rect r = dynamic_cast<OXBaseUIElement&>(*group.Child(i)).Rect();
        // Integer centre: a rect spanning 10 to 55 across and 20 to 59 down gives (32, 39).
        return OX_WindowPoint{int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2)};
    }

    FakeBrush* brush;
    std::unique_ptr<TavrinMainCompUI> root;
};

struct ToolRow {
    int group;
    int button;
    int mode;
    int operation;
};

TEST(TavrinCompToolbox, EachDrawToolButtonSetsModeAndOperation) {
    // Each row is toolbox group, button index, then the draw mode and operation the press must
    // leave.
    const ToolRow rows[] = {{1, 0, 1, 1}, {1, 1, 1, 4}, {1, 2, 1, 2}, {1, 3, 4, 8}, {4, 2, 2, 4}};
    for (const ToolRow& row : rows) {
        RootFixture f;
        // Preset to values no row expects, so each check proves the press wrote the parameter
        // rather than found it already set.
        f.host.params[tavrin::kParamDrawMode] = 3;
        f.host.params[tavrin::kParamDrawOperation] = 7;
        const OX_WindowPoint p = f.ButtonCentre(row.group, row.button);
        OXBaseUIElement* hit = f.Press(*f.root, p.x, p.y);
        ASSERT_NE(nullptr, dynamic_cast<DrawToolButtonCompWindow*>(hit));
        EXPECT_EQ(row.mode, f.host.params[tavrin::kParamDrawMode]);
        EXPECT_EQ(row.operation, f.host.params[tavrin::kParamDrawOperation]);
        // The expected log spells the indices as 9 and 10, so it only matches while the draw mode
        // and operation parameters keep those indices.
        const std::vector<std::string> want = {"end stroke", "clear clone",
                                               "set 9=" + std::to_string(row.mode),
                                               "set 10=" + std::to_string(row.operation), "sync"};
        EXPECT_EQ(want, f.host.calls);
        EXPECT_EQ(1, f.eventData.m_result);
        EXPECT_EQ(0, f.brush->strokesStarted);
    }
}

TEST(TavrinCompToolbox, APressOnTheToolboxNeverStartsAStroke) {
    RootFixture f;
    const OX_Rect box = f.root->Toolbox().Rect();
    std::vector<OX_WindowPoint> points = {{int16_t(box.left + 20), int16_t(box.top + 5)},  // title strip
                                          {int16_t(box.left + 1), int16_t(box.bottom - 2)}};
    for (int g = 1; g <= 4; ++g) {
        points.push_back(f.ButtonCentre(g, 0));
    }
    // A recent release makes a click over the brush legitimate, so a 0 here shows the toolbox
    // takes precedence over the brush.
    f.brush->sinceMouseUp = 0.1;
    for (const OX_WindowPoint& p : points) {
        EXPECT_EQ(0, f.root->CheckClickLegitimacy(p.x, p.y)) << p.x << "," << p.y;
        EXPECT_NE(f.brush, f.Press(*f.root, p.x, p.y));
    }
    EXPECT_EQ(0, f.brush->strokesStarted);
}

TEST(TavrinMainCompUI, ClickLegitimacyOverTheBrush) {
    RootFixture f;
    // The trace: 0.5 s since release gives 1, 2 s gives -1, a mouse-down inside a stroke restores
    // 1, and a held modifier or a zero brush forces 0.
    f.brush->sinceMouseUp = 0.5;
    EXPECT_EQ(1, f.root->CheckClickLegitimacy(400, 300));
    f.brush->sinceMouseUp = 2;
    EXPECT_EQ(-1, f.root->CheckClickLegitimacy(400, 300));
    f.brush->mouseDownInStroke = true;
    EXPECT_EQ(1, f.root->CheckClickLegitimacy(400, 300));
    f.eventData.modifier = true;
    EXPECT_EQ(0, f.root->CheckClickLegitimacy(400, 300));
    f.eventData.modifier = false;
    f.brush->zeroBrush = true;
    EXPECT_EQ(0, f.root->CheckClickLegitimacy(400, 300));
}

TEST(TavrinMainCompUI, SpaceBarOrMiddleButtonEndsTheStrokeAndHitsNothing) {
    RootFixture f;
    f.eventData.spaceBar = true;
    EXPECT_EQ(nullptr, f.root->DetectHit(400, 300));
    f.eventData.spaceBar = false;
    f.eventData.mouseButton = 4;
    EXPECT_EQ(nullptr, f.root->DetectHit(400, 300));
    // Each of the two null hits ended a stroke, counted even though none was started.
    EXPECT_EQ(2, f.brush->strokesEnded);
    f.eventData.mouseButton = 1;
    EXPECT_EQ(f.brush, f.root->DetectHit(400, 300));
}

TEST(TavrinCompToolbox, SnapsToTheCornerOfTheReleaseQuarterAndKeepsItOnResize) {
    struct Snap {
        int16_t x, y;
        int corner;
    };
    // One release point per quarter: left and top give 0, right and top 1, left and bottom 2,
    // right and bottom 3.
    const Snap snaps[] = {{100, 100, 0}, {700, 100, 1}, {100, 500, 2}, {700, 500, 3}};
    for (const Snap& s : snaps) {
        RootFixture f;
        TavrinCompToolbox& box = f.root->Toolbox();
        const int32_t w = box.Rect().right - box.Rect().left;
        const int32_t h = box.Rect().bottom - box.Rect().top;
        f.eventData.m_point = OX_WindowPoint{s.x, s.y};
        box.MouseUp();
        EXPECT_EQ(s.corner, box.Corner());
        // The checks below treat the new area as 1000 wide and 700 tall: corner 3 must land at
        // left 1000 - w and top 700 - h.
        f.eventData.area = OX_Rect{0, 0, 700, 1000};
        box.WindowResize();
        const OX_Rect r = box.Rect();
        EXPECT_EQ(s.corner % 2 == 0 ? 0 : 1000 - w, r.left) << s.corner;
        EXPECT_EQ(s.corner < 2 ? 0 : 700 - h, r.top) << s.corner;
        EXPECT_EQ(w, r.right - r.left);
        // The buttons moved with the box.
        const OX_WindowPoint p = f.ButtonCentre(1, 0);
        EXPECT_TRUE(box.ContainsPoint(p.x, p.y));
    }
}

TEST(TavrinCompToolbox, LayoutStacksTheGroups) {
    RootFixture f;
    const TavrinCompToolbox& box = f.root->Toolbox();
    // Groups are expected to follow one another from kFirstGroupY, each starting where the
    // previous ended.
    int32_t top = TavrinCompToolbox::kFirstGroupY;
    const int counts[] = {4, 2, 3, 4};
    for (int g = 0; g < 4; ++g) {
        const OX_Rect r = dynamic_cast<OXBaseUIElement&>(*box.Child(g)).Rect();
        EXPECT_EQ(top, r.top);
        EXPECT_EQ(45, r.right - r.left);
        // Height is 9 + 31 per extra button + 39: a four-button group is 9 + 93 + 39 = 141, a
        // two-button one 79.
        EXPECT_EQ(9 + 31 * (counts[g] - 1) + 39, r.bottom - r.top);
        top = r.bottom;
    }
    EXPECT_EQ(top, box.Rect().bottom);
}

// Pressing the same button twice toggles paint mode between 2 and 1 and flips the merge and onion
// settings with it.
TEST(TavrinCompToolbox, FastDrawTwiceRestoresPaintModeAndMergeTime) {
    RootFixture f;
    const OX_WindowPoint p = f.ButtonCentre(3, 2);
    f.Press(*f.root, p.x, p.y);
    EXPECT_EQ(2, f.host.params[tavrin::kParamPaintMode]);
    f.Press(*f.root, p.x, p.y);
    EXPECT_EQ(1, f.host.params[tavrin::kParamPaintMode]);
    // 97 is the paint mode index as the log records it; each press ends the stroke before changing
    // anything.
    const std::vector<std::string> want = {"end stroke", "set 97=2", "merge off", "onion off",
                                           "end stroke", "set 97=1", "merge on",  "onion kept"};
    EXPECT_EQ(want, f.host.calls);
}

TEST(TavrinCompToolbox, OnionSkinOnSelectsFastPreviewFirst) {
    RootFixture f;
    // Starting from paint mode 2, the press must leave paint mode 1 and onion skin enabled.
    f.host.params[tavrin::kParamPaintMode] = 2;
    const OX_WindowPoint p = f.ButtonCentre(3, 1);
    f.Press(*f.root, p.x, p.y);
    EXPECT_EQ(1, f.host.params[tavrin::kParamPaintMode]);
    EXPECT_EQ(1, f.host.params[tavrin::kParamOnionEnable]);
}

TEST(TavrinCompToolbox, DeletePaintOpensTheUndoGroupOnlyForKeyframes) {
    RootFixture f;
    const OX_WindowPoint p = f.ButtonCentre(2, 1);
    f.Press(*f.root, p.x, p.y);
    // With no keyframes both indices 5 and 6 only get an empty-frame keyframe, and no undo group
    // opens.
    EXPECT_EQ((std::vector<std::string>{"end stroke", "empty 5", "empty 6"}), f.host.calls);
    f.host.calls.clear();
    // Three keyframes on the fill parameter open an undo group and delete its keys before its
    // empty-frame key; index 5 still has none.
    f.host.keyframes[tavrin::kParamFillKeyframes] = 3;
    f.Press(*f.root, p.x, p.y);
    EXPECT_EQ((std::vector<std::string>{"end stroke", "empty 5", "undo group", "delete keys 6", "empty 6"}),
              f.host.calls);
}

TEST(TavrinCompToolbox, GlimmetAllWithoutPassLayerOnlyShowsItsMessage) {
    RootFixture f;
    const OX_WindowPoint p = f.ButtonCentre(4, 0);
    f.Press(*f.root, p.x, p.y);
    // Without the pass layer the press shows the message and does nothing after ending the stroke.
    EXPECT_EQ(kGrabAllNeedsPassMessage, f.host.message);
    EXPECT_EQ((std::vector<std::string>{"end stroke"}), f.host.calls);
    f.host.layers[tavrin::kParamGlimmetPass] = true;
    // Cleared so that an empty message after the second press shows none was shown.
    f.host.message.clear();
    f.Press(*f.root, p.x, p.y);
    EXPECT_EQ("", f.host.message);
    EXPECT_EQ("glue all", f.host.calls.back());
}

struct GalleryRow {
    int gallery;  // 0 frame, 1 glimmet, 2 advanced
    int button;
    int mode;
    int operation;
};

// Any value other than 0 or 1 yields the advanced gallery.
std::unique_ptr<ToolGallery> MakeGallery(int which, OX_UIGlobalData* globalData) {
    if (which == 0) return std::make_unique<FrameToolGallery>(globalData);
    if (which == 1) return std::make_unique<GlimmetToolGallery>(globalData);
    return std::make_unique<GlimmetAdvancedToolGallery>(globalData);
}

TEST(ToolGallery, EachToolButtonSetsModeAndOperation) {
    // Rows are gallery, button index, and the expected draw mode and operation.
    const GalleryRow rows[] = {{0, 0, 1, 1}, {0, 1, 1, 4}, {0, 2, 1, 2}, {1, 1, 2, 4},
                               {2, 0, 3, 5}, {2, 1, 3, 6}, {2, 2, 3, 7}};
    for (const GalleryRow& row : rows) {
        ToolFixture f;
        f.eventData.area = OX_Rect{10, 20, 110, 420};
        auto gallery = MakeGallery(row.gallery, &f.globalData);
        // Buttons get their rects from this draw, so the hit test would find nothing before it.
        gallery->Draw();  // lays the buttons out
        const OX_Rect r = dynamic_cast<OXBaseUIElement&>(*gallery->Child(row.button)).Rect();
        // Two pixels in from the button's first corner lands inside it.
        OXBaseUIElement* hit = f.Press(*gallery, r.left + 2, r.top + 2);
        ASSERT_NE(nullptr, dynamic_cast<DrawToolButton*>(hit));
        EXPECT_EQ(row.mode, f.host.params[tavrin::kParamDrawMode]);
        EXPECT_EQ(row.operation, f.host.params[tavrin::kParamDrawOperation]);
        // Only the first and last calls are checked because the steps between differ by gallery.
        EXPECT_EQ("end stroke", f.host.calls.front());
        EXPECT_EQ("sync", f.host.calls.back());
    }
}

TEST(ToolGallery, GlueAllButtonGluesTheWholeFrame) {
    ToolFixture f;
    GlimmetToolGallery gallery(&f.globalData);
    gallery.Draw();
    const OX_Rect r = dynamic_cast<OXBaseUIElement&>(*gallery.Child(0)).Rect();
    f.Press(gallery, r.left + 2, r.top + 2);
    // Unlike the draw tool buttons, this button logs no sync after gluing.
    EXPECT_EQ((std::vector<std::string>{"end stroke", "glue all"}), f.host.calls);
}

TEST(ToolGallery, PanelIsClippedToTheArea) {
    // The panel's third and fourth edges are clipped to one short of the area's (60 gives 59, 110
    // gives 109); otherwise they sit 70 and 245 beyond the first two edges.
    EXPECT_EQ(MakeRect(0, 0, 59, 245), ToolGallery::PanelRect(MakeRect(0, 0, 60, 400)));
    EXPECT_EQ(MakeRect(5, 10, 75, 109), ToolGallery::PanelRect(MakeRect(5, 10, 300, 110)));
}

// Counts the red frames of a draw.
int SelectedFrames(const ToolEventData& data) {
    int n = 0;
    for (const auto& call : data.m_calls) {
        // The bool adds as 0 or 1, and only pure red with zero green counts.
        n += call.what == "rect" && call.colour.red == 1.0f && call.colour.green == 0.0f;
    }
    return n;
}

TEST(ToolGallery, OnlyTheCurrentToolIsFramed) {
    for (int mode : {1, 3}) {
        ToolFixture f;
        f.host.params[tavrin::kParamDrawMode] = mode;
        // Mode 1 with operation 4 matches frame gallery button 1 and no glimmet button, so one
        // frame; mode 3 with operation 4 matches none in either gallery.
        f.host.params[tavrin::kParamDrawOperation] = 4;
        FrameToolGallery frame(&f.globalData);
        GlimmetToolGallery glimmet(&f.globalData);
        frame.Draw();
        glimmet.Draw();
        EXPECT_EQ(mode == 1 ? 1 : 0, SelectedFrames(f.eventData)) << mode;
    }
}

}  // namespace
