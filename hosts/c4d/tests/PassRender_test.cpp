// The passes as the exporter renders them in the headless host: exact UV values, occlusion, colour IDs,
// buffers, mattes, transparency, threads and breaks.
#include <cmath>

#include "C4dHostTest.h"

namespace c4dhost {
namespace {

// A unit quad at z = 0 seen by a parallel camera whose view is exactly the quad; `tag` is the quad's tag.
std::string QuadScene(const std::string& tag, const std::string& extra = "", int threads = 4) {
    return R"({"width": 16, "height": 16, "threads": )" + std::to_string(threads) + R"(,
      "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 1},
      "objects": [)" +
           extra + R"({"name": "Quad", "type": "mesh",
        "points": [[-0.5, 0.5, 0], [0.5, 0.5, 0], [0.5, -0.5, 0], [-0.5, -0.5, 0]],
        "polygons": [[0, 1, 2, 3]],
        "uvw": [[[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]])" +
           tag + "}]}";
}

constexpr char kUvwTag[] = R"(, "tag": {"mapping": "uvw", "id_mode": "manual", "color_id": 7})";

TEST_F(C4dHostTest, UnitQuadFillingTheViewGivesUvAtEachPixelCentre) {
    const FrameResult frame = Render(Load(QuadScene(kUvwTag)));
    ASSERT_EQ(frame.result, RENDERRESULT_OK);
    const PassImage* uv = frame.Find("Glimmet Pass Default");
    const PassImage* id = frame.Find("Glimmet ID Default");
    ASSERT_TRUE(uv && id);
    ASSERT_EQ(uv->depth, 32);
    ASSERT_EQ(id->depth, 8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_NEAR(UvAt(*uv, x, y)[0], (x + 0.5) / 16, 1e-5) << x << "," << y;
            EXPECT_NEAR(UvAt(*uv, x, y)[1], (y + 0.5) / 16, 1e-5) << x << "," << y;
            EXPECT_EQ(UvAt(*uv, x, y)[2], 0.0f);
            EXPECT_EQ(IdAt(*id, x, y)[0], 7);
            EXPECT_EQ(IdAt(*id, x, y)[1], 0);
            EXPECT_EQ(IdAt(*id, x, y)[2], 0);
        }
}

// A small quad in front of the unit quad, covering its left half.
std::string Front(const std::string& tag) {
    return R"({"name": "Front", "type": "mesh", "position": [0, 0, -1],
        "points": [[-0.5, 0.5, 0], [0, 0.5, 0], [0, -0.5, 0], [-0.5, -0.5, 0]],
        "polygons": [[0, 1, 2, 3]],
        "uvw": [[[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]]])" +
           tag + "},";
}

TEST_F(C4dHostTest, AnObjectBehindAnotherIsOccluded) {
    const FrameResult frame =
        Render(Load(QuadScene(kUvwTag, Front(R"(, "tag": {"mapping": "uvw", "color_id": 3})"))));
    const PassImage& id = *frame.Find("Glimmet ID Default");
    const PassImage& uv = *frame.Find("Glimmet Pass Default");
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(IdAt(id, 2, y)[0], 3);
        EXPECT_EQ(IdAt(id, 12, y)[0], 7);
        EXPECT_NEAR(UvAt(uv, 2, y)[0], 2.5 / 8, 1e-5);  // the front quad's own coordinates
        EXPECT_NEAR(UvAt(uv, 12, y)[0], 12.5 / 16, 1e-5);
    }
}

TEST_F(C4dHostTest, UntaggedObjectHidesWhatIsBehindAndHasABlackId) {
    const FrameResult frame = Render(Load(QuadScene(kUvwTag, Front(""))));
    const PassImage& id = *frame.Find("Glimmet ID Default");
    const PassImage& uv = *frame.Find("Glimmet Pass Default");
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(IdAt(id, 2, y)[0] + IdAt(id, 2, y)[1] + IdAt(id, 2, y)[2], 0);
        // Position-based coordinates of the untagged quad, not the tagged quad's UV behind it.
        EXPECT_NEAR(UvAt(uv, 2, y)[2], 0.5, 1e-5);
    }
}

TEST_F(C4dHostTest, BackgroundIsBlackInBothPasses) {
    LoadedScene scene = Load(QuadScene(kUvwTag));
    scene.setup.camera.viewWidth = 2;  // the quad covers the middle half
    const FrameResult frame = Render(scene);
    const PassImage& id = *frame.Find("Glimmet ID Default");
    const PassImage& uv = *frame.Find("Glimmet Pass Default");
    for (int corner : {0, 15})
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(IdAt(id, corner, corner)[k], 0);
            EXPECT_EQ(UvAt(uv, corner, corner)[k], 0.0f);
        }
    EXPECT_EQ(IdAt(id, 8, 8)[0], 7);
}

TEST_F(C4dHostTest, TheNormalImageIsRenderedBesideThePassesUnlessTheVideoPostSkipsIt) {
    LoadedScene scene = Load(QuadScene(kUvwTag));
    scene.setup.camera.viewWidth = 2;  // the quad, facing the camera, covers the middle half
    const FrameResult shown = Render(scene);
    ASSERT_FALSE(shown.imageSkipped);
    ASSERT_EQ(shown.image.width, 16);
    EXPECT_EQ(IdAt(shown.image, 8, 8)[0], 255);
    EXPECT_EQ(IdAt(shown.image, 0, 0)[0], 0);
    EXPECT_EQ(IdAt(*shown.Find("Glimmet ID Default"), 8, 8)[0], 7);
    // Switched to passes only, the video post skips the render process: the passes stay, the image is
    // left black.
    scene.doc->GetActiveRenderData()->FindVideoPost(1036641)->GetDataInstance()->SetBool(1000, false);
    const FrameResult skipped = Render(scene);
    EXPECT_TRUE(skipped.imageSkipped);
    EXPECT_EQ(IdAt(skipped.image, 8, 8)[0], 0);
    EXPECT_EQ(IdAt(*skipped.Find("Glimmet ID Default"), 8, 8)[0], 7);
}

TEST_F(C4dHostTest, TheNormalImageShadesSurfacesByHowTheyFaceTheCamera) {
    // The quad turned 60 degrees about the vertical axis: half as bright a facing, over a quarter.
    LoadedScene scene = Load(R"({"width": 16, "height": 16,
      "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 1},
      "objects": [{"name": "Quad", "type": "mesh",
        "points": [[-1, 0.5, -1.7320508], [1, 0.5, 1.7320508], [1, -0.5, 1.7320508], [-1, -0.5, -1.7320508]],
        "polygons": [[0, 1, 2, 3]]}]})");
    const FrameResult frame = Render(scene);
    EXPECT_EQ(IdAt(frame.image, 8, 8)[0], 159);  // 255 * (0.25 + 0.75 * 0.5)
}

TEST_F(C4dHostTest, AnInstancesOwnTagWinsOverTheTagItsCacheCopied) {
    // The linked quad (ID 3) sits out of view; its instance fills the view and has a tag of its own (ID 5).
    const std::string quad = R"({"name": "Original", "type": "mesh", "position": [0, 0, 100],
        "points": [[-0.5, 0.5, 0], [0.5, 0.5, 0], [0.5, -0.5, 0], [-0.5, -0.5, 0]], "polygons": [[0, 1, 2, 3]],
        "tag": {"mapping": "uvw", "id_mode": "manual", "color_id": 3}},)";
    const FrameResult frame = Render(Load(R"({"width": 16, "height": 16,
      "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 1},
      "objects": [)" + quad + R"({"name": "Copy", "type": "instance", "link": "Original",
        "tag": {"mapping": "uvw", "id_mode": "manual", "color_id": 5}}]})"));
    EXPECT_EQ(IdAt(*frame.Find("Glimmet ID Default"), 8, 8)[0], 5);
    EXPECT_EQ(IdAt(frame.image, 8, 8)[0], 255);
}

TEST_F(C4dHostTest, TwoTaggedObjectsGetTwoIdsFromTheMappingUpdate) {
    const std::string text = R"({"width": 16, "height": 16,
      "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 2},
      "video_post": {"prepare": true},
      "objects": [
        {"name": "Left", "type": "plane", "width": 1, "height": 1, "position": [-0.5, 0, 0]},
        {"name": "Right", "type": "plane", "width": 1, "height": 1, "position": [0.5, 0, 0]}]})";
    const LoadedScene scene = Load(text);
    const FrameResult frame = Render(scene);
    const PassImage& id = *frame.Find("Glimmet ID Default");
    const unsigned char* left = IdAt(id, 3, 8);
    const unsigned char* right = IdAt(id, 12, 8);
    EXPECT_EQ(left[0] | left[1] << 8 | left[2] << 16, 1);
    EXPECT_EQ(right[0] | right[1] << 8 | right[2] << 16, 2);
    EXPECT_EQ(m_host.Console().back().rfind("[Daubrix]: Glimmeted 1 frames in ", 0), 0u);
}

TEST_F(C4dHostTest, ANonMemberIsInvisibleAndAMatteIsBlack) {
    const std::string extra = Front(R"(, "tag": {"mapping": "uvw", "color_id": 3, "buffers": []})");
    const FrameResult hidden = Render(Load(QuadScene(kUvwTag, extra)));
    EXPECT_EQ(IdAt(*hidden.Find("Glimmet ID Default"), 2, 8)[0], 7);
    const std::string matte =
        Front(R"(, "tag": {"mapping": "position", "color_id": 3, "matte": ["Default"]})");
    const FrameResult matted = Render(Load(QuadScene(kUvwTag, matte)));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(IdAt(*matted.Find("Glimmet ID Default"), 2, 8)[k], 0);
        EXPECT_EQ(UvAt(*matted.Find("Glimmet Pass Default"), 2, 8)[k], 0.0f);
    }
}

TEST_F(C4dHostTest, TransparentMembersAreTracedThroughOnlyWhenSwitchedOn) {
    const std::string extra =
        R"({"name": "Glass", "type": "plane", "width": 1, "height": 1, "position": [0, 0, -1],
        "transparent": true, "tag": {"color_id": 9}},)";
    EXPECT_EQ(IdAt(*Render(Load(QuadScene(kUvwTag, extra))).Find("Glimmet ID Default"), 8, 8)[0], 7);
    std::string off = QuadScene(kUvwTag, extra);
    off.insert(1, R"("video_post": {"trace_transparency": false},)");
    EXPECT_EQ(IdAt(*Render(Load(off)).Find("Glimmet ID Default"), 8, 8)[0], 9);
}

TEST_F(C4dHostTest, SwitchedOffPassesAreNotAllocated) {
    std::string text = QuadScene(kUvwTag);
    text.insert(1, R"("video_post": {"id_pass": false},)");
    const FrameResult frame = Render(Load(text));
    ASSERT_EQ(frame.passes.size(), 1u);
    EXPECT_EQ(frame.passes[0].name, "Glimmet Pass Default");
}

// A stored list may hold a name that breaks the rule (scene files add buffers through the hook's rule):
// its passes are named by the cleaned name.
TEST_F(C4dHostTest, EachNamedBufferHasItsOwnPassesWithCleanedNames) {
    std::string text = QuadScene(R"(, "tag": {"mapping": "uvw", "color_id": 7, "buffers": ["Front"]})");
    text.insert(1, R"("buffers": ["Front"],)");
    const LoadedScene scene = Load(text);
    BaseSceneHook* hook = scene.doc->FindSceneHook(1037021);
    GeData list = hook->GetData().GetData(1002);
    list.GetListView()->entries[1].name = "Front.Layer/2";
    hook->GetDataInstance()->SetData(1002, list);
    const FrameResult frame = Render(scene);
    ASSERT_TRUE(frame.Find("Glimmet Pass Front_Layer_2"));
    EXPECT_EQ(IdAt(*frame.Find("Glimmet ID Front_Layer_2"), 8, 8)[0], 7);
    EXPECT_EQ(IdAt(*frame.Find("Glimmet ID Default"), 8, 8)[0], 0);  // not a member of buffer 0
}

TEST_F(C4dHostTest, BufferZeroIsNamedByTheHookOrElseByTheResourceString) {
    const LoadedScene scene = Load(QuadScene(kUvwTag));
    BaseSceneHook* hook = scene.doc->FindSceneHook(1037021);
    GeData list = hook->GetData().GetData(1002);
    list.GetListView()->entries[0].name = "Main";
    hook->GetDataInstance()->SetData(1002, list);
    EXPECT_TRUE(Render(scene).Find("Glimmet ID Main"));
    const std::unique_ptr<BaseSceneHook> removed = scene.doc->RemoveSceneHook(1037021);
    const FrameResult frame = Render(scene);
    ASSERT_EQ(frame.passes.size(), 2u);
    EXPECT_EQ(frame.passes[0].name, "Glimmet Pass Default");
    EXPECT_EQ(IdAt(*frame.Find("Glimmet ID Default"), 8, 8)[0], 7);
}

TEST_F(C4dHostTest, EveryLineIsRenderedOnceWhateverTheThreadCount) {
    std::vector<unsigned char> reference;
    for (int threads : {1, 3, 4}) {
        LoadedScene scene = Load(QuadScene(kUvwTag, Front(R"(, "tag": {"color_id": 3})"), threads));
        scene.setup.height = 37;  // blocks of 10 lines: the last one is short
        const FrameResult frame = Render(scene);
        const PassImage& id = *frame.Find("Glimmet ID Default");
        for (int y = 0; y < 37; ++y)
            EXPECT_EQ(id.writes[size_t(y)], 2) << "line " << y << ", " << threads << " threads";
        if (reference.empty()) reference = id.bytes;
        EXPECT_EQ(id.bytes, reference) << threads << " threads";
    }
}

TEST_F(C4dHostTest, AUserBreakStopsWithinOneBlockPerWorker) {
    LoadedScene scene = Load(QuadScene(kUvwTag, "", 1));
    scene.setup.height = 50;
    scene.setup.breakAfterBlocks = 2;
    const FrameResult frame = Render(scene);
    const PassImage& id = *frame.Find("Glimmet ID Default");
    for (int y = 0; y < 50; ++y) EXPECT_EQ(id.writes[size_t(y)], y < 20 ? 2 : 0) << y;
}

TEST_F(C4dHostTest, AFailedRenderLeavesNoWorkerRunning) {
    LoadedScene scene = Load(QuadScene(kUvwTag, "", 4));
    scene.setup.width = scene.setup.height = 256;
    scene.setup.volumeDataThreads = 3;
    const FrameResult frame = Render(scene);
    EXPECT_EQ(frame.result, RENDERRESULT_OUTOFMEMORY);
    EXPECT_EQ(frame.threadsLeftRunning, 0);
    EXPECT_EQ(m_host.Console().back(), "[Daubrix]: Error: Could not allocate Volume Data for thread 3");
}

// A worker the system cannot start, the first or a later one: the render stops with the console line and
// result 1, and the workers already started are ended.
TEST_F(C4dHostTest, AWorkerThatCannotStartFailsTheRender) {
    for (Int32 refused : {1, 5}) {
        LoadedScene scene = Load(QuadScene(kUvwTag, "", 8));
        scene.setup.width = scene.setup.height = 64;
        m_host.FailThreadStart(refused);
        const FrameResult frame = Render(scene);
        m_host.FailThreadStart(0);
        EXPECT_EQ(frame.result, RENDERRESULT_OUTOFMEMORY) << refused;
        EXPECT_EQ(frame.threadsLeftRunning, 0) << refused;
        EXPECT_EQ(m_host.RunningThreads(), 0) << refused;
        EXPECT_EQ(m_host.Console().back(), "[Daubrix]: Error: Could not allocate render threads.") << refused;
    }
}

// The fourth worker gets no volume data: the three started are told to stop and each finishes at most the
// block it holds (the host holds them at their first pixel until then), instead of rendering the buffer.
TEST_F(C4dHostTest, AFailedRenderStopsItsWorkersAtTheirOwnBreak) {
    LoadedScene scene = Load(QuadScene(kUvwTag, "", 4));
    scene.setup.width = scene.setup.height = 128;  // the quad fills every line
    scene.setup.volumeDataThreads = 3;
    scene.setup.holdWorkersUntilStopped = true;
    const FrameResult frame = Render(scene);
    EXPECT_EQ(frame.result, RENDERRESULT_OUTOFMEMORY);
    const PassImage& id = *frame.Find("Glimmet ID Default");
    int rendered = 0;
    for (int y = 0; y < 128; ++y) {
        EXPECT_TRUE(id.writes[size_t(y)] == 0 || id.writes[size_t(y)] == 2) << y;
        rendered += id.writes[size_t(y)] == 2;
    }
    EXPECT_LE(rendered, 3 * 10);
}

TEST_F(C4dHostTest, BoxMappingFollowsTheObjectAsItMoves) {
    const std::string text = R"({"width": 16, "height": 16, "fps": 10, "frames": [0, 10],
      "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 4},
      "objects": [{"name": "Card", "type": "plane", "width": 1, "height": 1,
        "keys": [{"frame": 0, "position": [-1, 0, 0]}, {"frame": 10, "position": [1, 0, 0]}],
        "tag": {"mapping": "box", "color_id": 5}}]})";
    const LoadedScene scene = Load(text);
    const FrameResult first = Render(scene, 0), last = Render(scene, 10);
    // The card's centre moves by 8 pixels; the reference there stays the box centre.
    const float* a = UvAt(*first.Find("Glimmet Pass Default"), 4, 8);
    const float* b = UvAt(*last.Find("Glimmet Pass Default"), 12, 8);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-5);
    EXPECT_NEAR(a[2], 0.5, 1e-5);
}

// A sphere of radius 1 at the origin, seen by a parallel camera over [-1.1, 1.1] on both axes; `extra`
// holds the sphere's further fields.
std::string BallScene(const std::string& extra) {
    return R"({"width": 44, "height": 44, "video_post": {"reference_scale": 1},
      "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 2.2},
      "objects": [{"name": "Ball", "type": "sphere", "radius": 1, )" +
           extra + "}]}";
}

// The scene point that pixel (x, y) of BallScene looks through.
double BallX(int x) {
    return (x + 0.5) * 0.05 - 1.1;
}
double BallY(int y) {
    return 1.1 - (y + 0.5) * 0.05;
}

TEST_F(C4dHostTest, APerfectSphereIsHitOnItsTrueSurface) {
    // Four segments make an octahedron of the cache; rendered perfect, every pixel inside the circle
    // sees the round surface, and its position coordinates lie on it.
    const FrameResult frame = Render(
        Load(BallScene(R"("segments": 4, "perfect": true, "tag": {"mapping": "position", "color_id": 9})")));
    const PassImage& id = *frame.Find("Glimmet ID Default");
    const PassImage& uv = *frame.Find("Glimmet Pass Default");
    int inside = 0;
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 44; ++x) {
            const double px = BallX(x), py = BallY(y), rr = px * px + py * py;
            if (std::fabs(rr - 1) < 1e-3) continue;
            if (rr > 1) {
                EXPECT_EQ(IdAt(id, x, y)[0], 0) << x << "," << y;
                continue;
            }
            ++inside;
            EXPECT_EQ(IdAt(id, x, y)[0], 9) << x << "," << y;
            const double pz = -std::sqrt(1 - rr);
            EXPECT_NEAR(UvAt(uv, x, y)[0], (px + 1) / 2, 1e-6) << x << "," << y;
            EXPECT_NEAR(UvAt(uv, x, y)[1], (py + 1) / 2, 1e-6) << x << "," << y;
            EXPECT_NEAR(UvAt(uv, x, y)[2], (pz + 1) / 2, 1e-6) << x << "," << y;
        }
    EXPECT_GT(inside, 1000);
    // Not perfect, the same sphere is the octahedron: (0.6, 0.6) lies inside the circle but outside it.
    const FrameResult faceted =
        Render(Load(BallScene(R"("segments": 4, "tag": {"mapping": "position", "color_id": 9})")));
    EXPECT_EQ(IdAt(*faceted.Find("Glimmet ID Default"), 33, 9)[0], 0);
    EXPECT_EQ(IdAt(id, 33, 9)[0], 9);
}

TEST_F(C4dHostTest, APerfectSphereTakesUvwFromTheCachePolygonUnderTheHit) {
    const FrameResult frame = Render(
        Load(BallScene(R"("segments": 64, "perfect": true, "tag": {"mapping": "uvw", "color_id": 9})")));
    const PassImage& uv = *frame.Find("Glimmet Pass Default");
    constexpr double kPi = 3.14159265358979323846;
    for (const auto& [x, y] : {std::pair{28, 17}, std::pair{12, 30}, std::pair{22, 5}}) {
        const double px = BallX(x), py = BallY(y), pz = -std::sqrt(1 - px * px - py * py);
        // The cache's coordinates: u along the longitude from -z towards +x, v down from the north pole.
        const double u = std::atan2(px, -pz) / (2 * kPi), v = std::acos(py) / kPi;
        EXPECT_NEAR(UvAt(uv, x, y)[0], u < 0 ? u + 1 : u, 2e-3) << x << "," << y;
        EXPECT_NEAR(UvAt(uv, x, y)[1], v, 2e-3) << x << "," << y;
    }
}

TEST_F(C4dHostTest, APerfectSphereShowsItsOwnPerObjectId) {
    // The sphere itself is what the ray hits, so its own colour ID shows, not its cache polygon's.
    const LoadedScene scene = Load(BallScene(R"("perfect": true, "tag": {"id_mode": "per-object"})"));
    BaseObject* ball = scene.doc->SearchObject("Ball");
    BaseContainer ranges;
    for (Int32 v : {4, 9}) ranges.SetInt32(ranges.GetCount(), v);
    ball->GetTag(1036642)->GetDataInstance()->SetContainer(1020, ranges);
    const FrameResult frame = Render(scene);
    EXPECT_EQ(ball->GetData().GetInt32(1036884), 4);
    EXPECT_EQ(IdAt(*frame.Find("Glimmet ID Default"), 22, 22)[0], 4);
}

}  // namespace
}  // namespace c4dhost
