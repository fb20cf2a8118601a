// daubrix-c4d-host render: files named by buffer and frame, their contents, and faulty scene files.
#include "c4dhost/RenderCommand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

#include "C4dHostTest.h"
#ifndef _WIN32
#include "AddressSpaceChild.h"
#include "CommandRun.h"
#include "FileSizeLimit.h"
#include "FolderHolder.h"
#include "PausedRun.h"
#endif
#include "c4dhost/MachineMemory.h"
#include "c4dhost/PassCodecs.h"
#include "c4dhost/PassFiles.h"

namespace c4dhost {
namespace {

namespace fs = std::filesystem;

class RenderCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir =
            fs::temp_directory_path() /
            ("c4d_render_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string WriteScene(const std::string& text) {
        const std::string path = (m_dir / "scene.json").string();
        std::ofstream(path) << text;
        return path;
    }
    int Run(const std::vector<std::string>& args, const char* exporter = kExporterFile) {
        m_out.str("");
        m_err.str("");
        return RunRenderCommand(args, ExporterPath(exporter), m_out, m_err);
    }
    std::string Bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every file of a folder by name, with its bytes.
    std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files[entry.path().filename().string()] = Bytes(entry.path());
        return files;
    }

    fs::path m_dir;
    std::ostringstream m_out, m_err;
};

constexpr char kScene[] = R"({"width": 8, "height": 4, "frames": [2, 3],
  "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 2},
  "buffers": ["Hero"],
  "objects": [{"name": "Card", "type": "plane", "width": 2, "height": 1,
    "tag": {"mapping": "uvw", "color_id": 66051, "buffers": ["Default", "Hero"]}}]})";

TEST_F(RenderCommandTest, WritesEachBuffersPassesPerFrame) {
    ASSERT_EQ(Run({WriteScene(kScene), "--out", (m_dir / "out").string()}), 0) << m_err.str();
    for (const char* name :
         {"Default_uv_0002.exr", "Default_id_0002.png", "Hero_uv_0003.exr", "Hero_id_0003.png"})
        EXPECT_TRUE(fs::exists(m_dir / "out" / name)) << name;
    EXPECT_FALSE(fs::exists(m_dir / "out" / "Default_uv_0001.exr"));
    const PassFile uv = ReadPassFile((m_dir / "out" / "Hero_uv_0002.exr").string());
    ASSERT_EQ(uv.error, "");
    ASSERT_EQ(uv.width, 8);
    ASSERT_EQ(uv.height, 4);
    EXPECT_NEAR(uv.floats[size_t(3 * (1 * 8 + 5))], 5.5f / 8, 1e-5);
    EXPECT_NEAR(uv.floats[size_t(3 * (1 * 8 + 5)) + 1], 1.5f / 4, 1e-5);
    const PassFile id = ReadPassFile((m_dir / "out" / "Hero_id_0002.png").string());
    ASSERT_EQ(id.error, "");
    EXPECT_EQ(id.bytes[0], 3);
    EXPECT_EQ(id.bytes[1], 2);
    EXPECT_EQ(id.bytes[2], 1);
}

TEST_F(RenderCommandTest, WritesTheNormalImageUnlessTheVideoPostSkipsIt) {
    ASSERT_EQ(Run({WriteScene(kScene), "--out", m_dir.string(), "--frames", "2-2"}), 0) << m_err.str();
    const PassFile image = ReadPassFile((m_dir / "image_0002.png").string());
    ASSERT_EQ(image.error, "");
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 4);
    EXPECT_EQ(image.bytes[size_t(3 * (2 * 8 + 4))], 255);  // the card faces the camera
    EXPECT_NE(m_out.str().find("image_0002.png"), std::string::npos);

    // Passes only: the image is not rendered, so no file; the passes are still written.
    std::string passesOnly = kScene;
    passesOnly.insert(passesOnly.find("\"objects\""), R"("video_post": {"render_image": false}, )");
    fs::remove_all(m_dir / "skip");
    ASSERT_EQ(Run({WriteScene(passesOnly), "--out", (m_dir / "skip").string(), "--frames", "2-2"}), 0)
        << m_err.str();
    EXPECT_TRUE(fs::exists(m_dir / "skip" / "Default_id_0002.png"));
    EXPECT_FALSE(fs::exists(m_dir / "skip" / "image_0002.png"));
}

TEST_F(RenderCommandTest, BothReleasesOfTheExporterWriteTheSameFiles) {
    const std::string scene = WriteScene(kScene);
    ASSERT_EQ(Run({scene, "--out", (m_dir / "r15").string()}), 0) << m_err.str();
    ASSERT_EQ(Run({scene, "--out", (m_dir / "r14").string()}, kOlderExporterFile), 0) << m_err.str();
    int files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir / "r15")) {
        ++files;
        EXPECT_EQ(Bytes(entry.path()), Bytes(m_dir / "r14" / entry.path().filename())) << entry.path();
    }
    EXPECT_EQ(files, 10);  // two frames of two buffers' passes and the image
}

// Names that differ only in case, in any script, would share a file where file names ignore case
// (Windows, macOS): every buffer keeps files of its own instead of overwriting another's, also when a
// suffixed name is another buffer's own name.
TEST_F(RenderCommandTest, EveryBufferWritesFilesOfItsOwn) {
    constexpr char kClashing[] = R"({"width": 4, "height": 2, "frames": [0, 0],
      "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 2},
      "buffers": ["x_y_3", "x_y", "X_Y", "Hero", "hero", "\u00c4pfel", "\u00e4pfel", "\u03a3\u0399", "\u03c3\u03b9"],
      "objects": [{"type": "plane", "width": 2, "height": 1}]})";
    ASSERT_EQ(Run({WriteScene(kClashing), "--out", (m_dir / "out").string()}), 0) << m_err.str();
    std::istringstream listed(m_out.str());
    std::set<std::string> names;
    for (std::string line; std::getline(listed, line);) {
        const std::string file = line.substr(line.find_last_of("/\\") + 1);
        names.insert(file.substr(0, file.size() - std::string("0000.exr").size()));
    }
    const std::set<std::string> expected = {"Default_uv_",
                                            "Default_id_",
                                            "x_y_3_uv_",
                                            "x_y_3_id_",
                                            "x_y_uv_",
                                            "x_y_id_",
                                            "X_Y_3_3_uv_",
                                            "X_Y_3_3_id_",
                                            "Hero_uv_",
                                            "Hero_id_",
                                            "hero_5_uv_",
                                            "hero_5_id_",
                                            "\u00c4pfel_uv_",
                                            "\u00c4pfel_id_",
                                            "\u00e4pfel_7_uv_",
                                            "\u00e4pfel_7_id_",
                                            "\u03a3\u0399_uv_",
                                            "\u03a3\u0399_id_",
                                            "\u03c3\u03b9_9_uv_",
                                            "\u03c3\u03b9_9_id_",
                                            "image_"};
    EXPECT_EQ(names, expected) << m_out.str();
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator())), 21u);
}

// A render worker the system cannot start stops the command with the exporter's line and exit code 1, and
// writes no pass of that frame.
TEST_F(RenderCommandTest, AWorkerThatCannotStartStopsTheRender) {
    const std::string scene = WriteScene(R"({"width": 64, "height": 64, "threads": 8, "frames": [0, 0],
      "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 2},
      "objects": [{"type": "plane", "width": 2, "height": 2}]})");
    const int code = RunRenderCommand({scene, "--out", (m_dir / "out").string()}, ExporterPath(), m_out,
                                      m_err, [](C4dHost& host) { host.FailThreadStart(5); });
    EXPECT_EQ(code, 1);
    EXPECT_NE(m_err.str().find("render: frame 0 failed"), std::string::npos) << m_err.str();
    EXPECT_NE(m_err.str().find("\n[Daubrix]: Error: Could not allocate render threads.\n"), std::string::npos)
        << m_err.str();
    EXPECT_EQ(m_out.str(), "");
}

TEST_F(RenderCommandTest, FramesOptionChoosesTheFrames) {
    ASSERT_EQ(Run({WriteScene(kScene), "--out", m_dir.string(), "--frames", "7-7"}), 0) << m_err.str();
    EXPECT_TRUE(fs::exists(m_dir / "Default_id_0007.png"));
    EXPECT_FALSE(fs::exists(m_dir / "Default_id_0002.png"));
    EXPECT_NE(Run({WriteScene(kScene), "--out", m_dir.string(), "--frames", "9-3"}), 0);
    EXPECT_NE(m_err.str().find("--frames"), std::string::npos);
    // Frames past a scene's own range are refused alike; counting on from the largest Int32 frame
    // would never end.
    ASSERT_NE(Run({WriteScene(kScene), "--out", m_dir.string(), "--frames", "1000001-1000001"}), 0);
    EXPECT_NE(m_err.str().find("--frames"), std::string::npos);
    EXPECT_NE(Run({WriteScene(kScene), "--out", m_dir.string(), "--frames", "2147483647-2147483647"}), 0);
    EXPECT_NE(m_err.str().find("--frames"), std::string::npos);
    EXPECT_EQ(Run({WriteScene(kScene), "--out", m_dir.string(), "--frames", "1000000-1000000"}), 0)
        << m_err.str();
    EXPECT_TRUE(fs::exists(m_dir / "Default_id_1000000.png"));
}

TEST_F(RenderCommandTest, FaultyScenesNameTheField) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"{\"width\": 8, \"height\": 4, \"objects\": []}", "camera: missing"},
        {"{\"width\": 0, \"height\": 4, \"camera\": {}, \"objects\": []}",
         "scene: width: 0 is outside 1 to 16384"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"objects\": [{\"type\": \"teapot\"}]}",
         "objects[0].type: must be one of"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"objects\": [{\"type\": \"mesh\", \"points\": "
         "[[0,0,0]], "
         "\"polygons\": [[0, 0, 5]]}]}",
         "objects[0].polygons[0][2]: 5 is outside 0 to 0"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"objects\": [{\"type\": \"plane\", \"tag\": "
         "{\"buffers\": "
         "[\"Nope\"]}}]}",
         "objects[0].tag.buffers[0]: no buffer named \"Nope\""},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"objects\": [{\"type\": \"plane\", \"colour\": 1}]}",
         "objects[0].colour: unknown field"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"objects\": [{\"type\": \"instance\"}]}",
         "objects[0].link: missing"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"objects\": [{\"name\": \"Loop\", \"type\": "
         "\"instance\", "
         "\"link\": \"Loop\"}]}",
         "objects[0].link: the instance links to itself"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"objects\": [{\"type\": \"plane\"}, {\"name\": "
         "\"A\", "
         "\"type\": \"instance\", \"link\": \"B\"}, {\"name\": \"B\", \"type\": \"instance\", \"link\": "
         "\"A\"}]}",
         "objects[1].link: the instance links to itself"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {\"fov\": \"wide\"}, \"objects\": []}",
         "camera.fov: must be a number"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"objects\": [{\"type\": \"cube\", \"perfect\": "
         "true}]}",
         "objects[0].perfect: only a sphere renders perfect"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"video_post\": {\"render_image\": 2}, \"objects\": "
         "[]}",
         "video_post.render_image: 2 is outside 0 to 1"},
        {"[1, 2", "scene: line 1, column 6: expected ',' or ']'"},
        {"[1, 2]", "scene: must be an object"},
        // Buffer names follow the scene hook's rule, as names typed into its list do.
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"buffers\": [\"../../x/y\"], \"objects\": []}",
         "buffers[0]: \"../../x/y\" is refused: A buffer name may hold only"},
        {"{\"width\": 8, \"height\": 4, \"camera\": {}, \"buffers\": [\"Hero\", \"Hero\"], \"objects\": []}",
         "buffers[1]: buffer \"Hero\" is listed twice"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run({WriteScene(c.text), "--out", m_dir.string()}), 1) << c.text;
        EXPECT_NE(m_err.str().find(c.message), std::string::npos) << m_err.str();
    }
    EXPECT_EQ(Run({(m_dir / "missing.json").string(), "--out", m_dir.string()}), 1);
    EXPECT_NE(m_err.str().find("missing.json: file not found"), std::string::npos);
    EXPECT_EQ(Run({"--out", m_dir.string()}), 2);
    EXPECT_NE(m_err.str().find("render: the scene file is missing\n"), std::string::npos) << m_err.str();
    EXPECT_EQ(Run({WriteScene(kScene)}), 2);
    EXPECT_NE(m_err.str().find("render: --out DIR is missing"), std::string::npos) << m_err.str();
}

// Counts are whole as written (a fraction is not cut off unseen), an instance links to an object that is
// there, and buffer 0 ("Default") may be listed once among the buffers, naming the buffer that is always
// there; each fault names its field and says why.
TEST_F(RenderCommandTest, ScenesAreTakenAsWrittenOrRefusedSayingWhy) {
    const std::string head =
        R"({"width": 8, "height": 4, "camera": {"projection": "parallel", "view_width": 2},
      )";
    const std::string card = R"({"name": "Card", "type": "plane", "width": 2, "height": 1})";
    struct Case {
        std::string fields;
        std::string objects;
        std::string message;  // empty: renders
    };
    const Case cases[] = {
        {R"("fps": 29.97)", card, "scene: fps: 29.97 is not a whole number of frames per second"},
        {R"("threads": 2.5)", card, "scene: threads: 2.5 is not a whole number of threads"},
        {R"("fps": 30, "threads": 2)", card, ""},
        {"", R"({"type": "sphere", "segments": 4.5})",
         "scene: objects[0].segments: 4.5 is not a whole number of segments"},
        {"", R"({"type": "sphere", "segments": 5})", ""},
        {"", card + R"(, {"type": "instance", "link": "Crad"})",
         "scene: objects[1].link: no object is named \"Crad\""},
        {"", R"({"type": "instance", "link": "Card"}, )" + card, ""},
        {R"("buffers": ["Default"])", card, ""},
        {R"("buffers": ["Hero", "Default"])", card, ""},
        {R"("buffers": ["Default", "Default"])", card,
         "scene: buffers[1]: buffer \"Default\" is listed twice"},
    };
    for (const Case& c : cases) {
        const std::string text =
            head + (c.fields.empty() ? "" : c.fields + ", ") + R"("objects": [)" + c.objects + "]}";
        const fs::path out = m_dir / "out";
        fs::remove_all(out);
        EXPECT_EQ(Run({WriteScene(text), "--out", out.string()}), c.message.empty() ? 0 : 1) << text;
        if (c.message.empty()) {
            EXPECT_EQ(m_err.str(), "") << text;
            EXPECT_TRUE(fs::exists(out / "image_0000.png")) << text;
        } else {
            EXPECT_EQ(m_err.str(), c.message + "\n") << text;
            EXPECT_FALSE(fs::exists(out / "image_0000.png")) << text;
        }
    }
    // Listing "Default" adds no buffer beside buffer 0: its passes and Hero's, and the image.
    ASSERT_EQ(Run({WriteScene(head + R"("buffers": ["Default", "Hero"], "objects": [)" + card + "]}"),
                   "--out", (m_dir / "named").string()}),
              0)
        << m_err.str();
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(m_dir / "named"))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"Default_id_0000.png", "Default_uv_0000.exr", "Hero_id_0000.png",
                                            "Hero_uv_0000.exr", "image_0000.png"}));
}

// The Windows tree runs the program through ctest instead (c4dhost_render_example).
#ifndef _WIN32
TEST_F(RenderCommandTest, TheProgramLoadsTheExporterItself) {
    const std::string scene = WriteScene(kScene);
    const std::string command = std::string(DAUBRIX_BIN_DIR) + "/daubrix-c4d-host render " + scene +
                                " --out " + (m_dir / "cli").string() + " --frames 4-4 > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(m_dir / "cli" / "Hero_uv_0004.exr"));
    const std::string bad = std::string(DAUBRIX_BIN_DIR) + "/daubrix-c4d-host render " +
                            (m_dir / "none.json").string() + " --out " + m_dir.string() + " 2> /dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
}

// An unknown option or command was answered with the usage alone: it is named first, as the other tools
// name it.
TEST_F(RenderCommandTest, TheProgramNamesAnUnknownOptionOrCommand) {
    const std::pair<std::string, std::string> cases[] = {
        {"--bogus", "daubrix-c4d-host: unknown option '--bogus'\nusage: daubrix-c4d-host render"},
        {"draw", "daubrix-c4d-host: unknown command 'draw'\nusage: daubrix-c4d-host render"},
    };
    for (const auto& [argument, message] : cases) {
        const hosttesting::CommandOutcome run =
            hosttesting::RunCommand(std::string(DAUBRIX_BIN_DIR) + "/daubrix-c4d-host " + argument);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_EQ(run.output.rfind(message, 0), 0u) << run.output;
    }
}

// The scene reader takes every number JSON allows and stops at what is not JSON, naming its place, with a
// non-zero exit; a FIFO, a device or a folder named as the scene is refused without being opened.
TEST_F(RenderCommandTest, TheProgramStopsAtFaultyJsonAndAtFilesThatAreNotFiles) {
    const std::string program = std::string(DAUBRIX_BIN_DIR) + "/daubrix-c4d-host render ";
    const std::string out = " --out '" + (m_dir / "cli").string() + "' --frames 2-2";
    const std::string good = R"({"width": 8e0, "height": 0.4E1, "frames": [2e0, 3],
      "camera": {"projection": "parallel", "position": [0, 0, -1e1], "view_width": 2.0e-0},
      "objects": [{"type": "plane", "width": 2, "height": 1E+0}]})";
    const auto run = [&](const std::string& scene) { return hosttesting::RunCommand(program + scene + out); };
    int written = 0;
    const auto scene = [&](const std::string& text) {
        const std::string path = (m_dir / ("scene_" + std::to_string(++written) + ".json")).string();
        std::ofstream(path) << text;
        return path;
    };
    const hosttesting::CommandOutcome read = run(scene(good));
    EXPECT_EQ(read.exitCode, 0) << read.output;
    EXPECT_TRUE(fs::exists(m_dir / "cli" / "Default_uv_0002.exr")) << read.output;

    ASSERT_EQ(mkfifo((m_dir / "pipe.json").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {scene(std::string(good) + " x"), "scene: line 3, column 67: text after the end of the value"},
        {scene(good.substr(0, good.size() - 1)), "scene: line 3, column 65: expected ',' or '}'"},
        {scene(R"({"width": 8, "height": 4, "camera": {}, "objects": [{"type": "null"} {"type": "null"}]})"),
         "scene: line 1, column 70: expected ',' or ']'"},
        {scene(R"({"width": 8, "height": 4, "width": 9, "camera": {}, "objects": []})"),
         "scene: line 1, column 27: width is given twice"},
        {scene(R"({"width": 8, "height": 4, "camera": {"fov": 1e400}, "objects": []})"),
         "scene: line 1, column 45: camera.fov: 1e400 is out of range"},
        {scene(R"({"width": 8, "height": 4, "camera": {"fov": NaN}, "objects": []})"),
         "scene: line 1, column 45: NaN is no JSON number"},
        // An on/off switch given a fraction is refused, not taken as on; a bound reads as it is written.
        {scene(
             R"({"width": 8, "height": 4, "camera": {}, "objects": [{"type": "plane", "transparent": 0.5}]})"),
         "scene: objects[0].transparent: 0.5 is neither on nor off: give true or false"},
        {scene(R"({"width": 8, "height": 4, "camera": {}, "video_post": {"uv_pass": 0.3}, "objects": []})"),
         "scene: video_post.uv_pass: 0.3 is neither on nor off: give true or false"},
        {scene(R"({"width": 8, "height": 4, "frames": [0, 2000000], "camera": {}, "objects": []})"),
         "scene: frames[1]: 2000000 is outside 0 to 1000000"},
        {(m_dir / "pipe.json").string(), "pipe.json: is a FIFO, not a scene file"},
        {"/dev/zero", "scene: /dev/zero: is a device, not a scene file"},
        {"/dev/urandom", "scene: /dev/urandom: is a device, not a scene file"},
        {m_dir.string(), ": is a folder, not a scene file"},
    };
    for (const auto& [path, message] : cases) {
        const hosttesting::CommandOutcome faulty = run(path);
        EXPECT_EQ(faulty.exitCode, 1) << path << "\n" << faulty.output;
        EXPECT_NE(faulty.output.find(message), std::string::npos) << message << "\n" << faulty.output;
    }
    const hosttesting::CommandOutcome noOut = hosttesting::RunCommand(program + scene(good));
    EXPECT_EQ(noOut.exitCode, 2) << noOut.output;
    EXPECT_NE(noOut.output.find("render: --out DIR is missing"), std::string::npos) << noOut.output;
}
#endif

#ifndef _WIN32
// Two renders into one --out both ended with 0 and left one scene's UV pass beside the other's ID pass. A
// render into a folder another run holds is refused at once as a bad command line, naming the folder, and
// leaves the folder as it was; once the other run is gone the folder takes the render.
TEST_F(RenderCommandTest, ARenderIntoAFolderAnotherRunHoldsIsRefused) {
    const fs::path held = m_dir / "held";
    fs::create_directories(held);
    std::ofstream(held / "image_0000.png") << "the other render's image";
    const std::string command = std::string(DAUBRIX_BIN_DIR) + "/daubrix-c4d-host render '" +
                                WriteScene(kScene) + "' --out '" + held.string() + "' --frames 2-2";
    hosttesting::FolderHolder other(held.string());
    ASSERT_TRUE(other.Held());
    const hosttesting::CommandOutcome refused = hosttesting::RunCommand(command);
    EXPECT_EQ(refused.exitCode, 2) << refused.output;
    EXPECT_NE(refused.output.find("render: the output folder " + held.string() + " is in use by another run"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(FolderFiles(held),
              (std::map<std::string, std::string>{{"image_0000.png", "the other render's image"}}));
    other.Kill();
    const hosttesting::CommandOutcome after = hosttesting::RunCommand(command);
    EXPECT_EQ(after.exitCode, 0) << after.output;
    EXPECT_TRUE(fs::exists(held / "Hero_uv_0002.exr")) << after.output;
}
#endif

#ifndef _WIN32
// A render ended by timeout (SIGTERM) or Ctrl-C (SIGINT) while it wrote a file left it beside its place
// ("image_0000.png.saving") until the next render swept it. Held as it flushes that file (paused_call.cpp)
// and then signalled, the render finishes the file before it ends: nothing is left beside its files.
TEST_F(RenderCommandTest, ARenderEndedByASignalLeavesNoFileHalfWritten) {
    const std::string scene = WriteScene(kScene);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const fs::path out = m_dir / ("signalled_" + std::to_string(signal));
        hosttesting::PausedRun render(PAUSED_CALL_MODULE, "DAUBRIX_PAUSE_FSYNC=image_0002.png.saving",
                                      m_dir / ("gate_" + std::to_string(signal)),
                                      std::string(DAUBRIX_BIN_DIR) + "/daubrix-c4d-host render '" + scene +
                                          "' --out '" + out.string() + "'");
        ASSERT_TRUE(render.AwaitPause());
        ASSERT_EQ(kill(render.Pid(), signal), 0);
        const hosttesting::CommandOutcome run = render.Finish();
        for (const auto& [name, bytes] : FolderFiles(out))
            EXPECT_FALSE(name.ends_with(".saving")) << name << " was left\n" << run.output;
    }
}
#endif

#ifndef _WIN32
// A FIFO where a pass goes would hold the render at its write forever: it stops at once, naming it.
TEST_F(RenderCommandTest, AFifoWhereAPassGoesStopsTheRenderNamingIt) {
    const std::string scene = WriteScene(R"({"width": 8, "height": 4, "camera": {},
      "objects": [{"type": "plane"}]})");
    fs::create_directories(m_dir / "piped");
    const fs::path pipe = m_dir / "piped" / "Default_uv_0000.exr";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const hosttesting::CommandOutcome run =
        hosttesting::RunCommand(std::string(DAUBRIX_BIN_DIR) + "/daubrix-c4d-host render " + scene +
                                " --out '" + (m_dir / "piped").string() + "'");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("render: " + pipe.string() + ": is a FIFO, not a pass file"), std::string::npos)
        << run.output;
}
#endif

#ifndef _WIN32
// Passes that the disk does not take in full (a file-size limit stands in for a full disk) fail the render
// and leave the passes of an earlier render where they stood, whole, with nothing written beside them.
TEST_F(RenderCommandTest, PassesThatCannotBeWrittenInFullLeaveTheEarlierPasses) {
    constexpr size_t kLimit = 4096;
    // Each UV pass holds 64 x 32 pixels of three floats, far more than the limit.
    const std::string scene = WriteScene(R"({"width": 64, "height": 32, "camera": {},
      "objects": [{"type": "plane"}]})");
    const std::string command = std::string(DAUBRIX_BIN_DIR) + "/daubrix-c4d-host render " + scene +
                                " --out '" + (m_dir / "out").string() + "'";
    ASSERT_EQ(hosttesting::RunCommand(command).exitCode, 0);
    const std::map<std::string, std::string> earlier = FolderFiles(m_dir / "out");
    const fs::path uv = m_dir / "out" / "Default_uv_0000.exr";
    ASSERT_GT(earlier.at(uv.filename().string()).size(), kLimit);
    hosttesting::CommandOutcome run;
    {
        const ScopedFileSizeLimit fullDisk(kLimit);
        run = hosttesting::RunCommand(command);
    }
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The file and the cause, as the system words it.
    EXPECT_NE(run.output.find(uv.string() + ": could not be written in full: file too large"),
              std::string::npos)
        << run.output;
    const std::map<std::string, std::string> after = FolderFiles(m_dir / "out");
    ASSERT_EQ(after.size(), earlier.size()) << "a file was left beside the passes";
    for (const auto& [name, bytes] : earlier) EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
}
#endif

#ifndef _WIN32
// A scene too large for the memory left (the shell's address-space limit stands in for a small machine)
// stops at once with a message that names its size and what it needs, instead of an abort.
TEST_F(RenderCommandTest, ASceneTooLargeForMemoryStopsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
#endif
    const std::string scene = WriteScene(R"({"width": 16384, "height": 16384, "camera": {},
      "objects": [{"type": "plane"}]})");
    const std::string errors = (m_dir / "errors.txt").string();
    const std::string command = "ulimit -v 2000000 && " + std::string(DAUBRIX_BIN_DIR) +
                                "/daubrix-c4d-host render " + scene + " --out " + (m_dir / "big").string() +
                                " > /dev/null 2> " + errors;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string message = Bytes(errors);
    EXPECT_NE(message.find("a 16384 x 16384 render of 1 buffer needs 6.0 GiB of memory"), std::string::npos)
        << message;
}

// A render that the memory check lets start does not run short later (the shell's address-space limit
// stands in for a small machine): a 4096 x 4096 UV pass renders and is written on 4 threads; on 16
// threads under a lower limit, where their stacks and allocator arenas would leave too little (threads
// that cannot start, or passes that cannot be written), it is refused before it starts, with a message
// that says what the threads take.
TEST_F(RenderCommandTest, ARenderTheMemoryCheckLetsStartDoesNotRunShort) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
#endif
    struct Row {
        int threads;
        const char* kibibytes;  // the limit
        bool starts;
    };
    for (const Row row : {Row{4, "1000000", true}, Row{16, "700000", false}}) {
        const std::string scene = WriteScene(R"({"width": 4096, "height": 4096, "threads": )" +
                                             std::to_string(row.threads) + R"(, "camera": {},
          "video_post": {"id_pass": false}, "objects": [{"type": "plane"}]})");
        const fs::path out = m_dir / ("threads_" + std::to_string(row.threads));
        const hosttesting::CommandOutcome run = hosttesting::RunCommand(
            "sh -c \"ulimit -v " + std::string(row.kibibytes) + " && exec '" + std::string(DAUBRIX_BIN_DIR) +
            "/daubrix-c4d-host' render '" + scene + "' --out '" + out.string() + "'\"");
        EXPECT_EQ(run.output.find("out of memory"), std::string::npos) << row.threads << "\n" << run.output;
        if (row.starts) {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            const fs::path uv = out / "Default_uv_0000.exr";
            ASSERT_TRUE(fs::exists(uv)) << run.output;
            // The header, the line offsets and every line whole.
            EXPECT_EQ(fs::file_size(uv), EncodeExrRgb(nullptr, 0, 0).size() + 4096 * (8 + 8 + 12 * 4096));
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_NE(run.output.find("of address space that its 16 threads take"), std::string::npos)
                << run.output;
            EXPECT_FALSE(fs::exists(out / "Default_uv_0000.exr"));
        }
        fs::remove_all(out);
    }
}

// A small render refused under a tight limit said it "needs 0.0 GiB" when "only 0.0 GiB are available"
// beside what "its 1 thread take": sizes come in the unit that shows them, and the verb agrees.
TEST_F(RenderCommandTest, TheMemoryCheckGivesSizesInUnitsThatShowThem) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
#endif
    const std::string scene = WriteScene(R"({"width": 512, "height": 512, "threads": 1, "camera": {},
      "objects": [{"type": "plane"}]})");
    const hosttesting::CommandOutcome run = hosttesting::RunCommand(
        "sh -c \"ulimit -v 60000 && exec '" + std::string(DAUBRIX_BIN_DIR) + "/daubrix-c4d-host' render '" +
        scene + "' --out '" + (m_dir / "small").string() + "'\"");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // A size of at least one of its unit, or bytes.
    const std::string size = "([1-9][0-9]*\\.[0-9] [KMG]iB|[0-9]+ bytes)";
    EXPECT_TRUE(std::regex_search(
        run.output, std::regex("needs " + size + " of memory; only " + size + " are available beside the " +
                               size + " of address space that its 1 thread takes\n")))
        << run.output;
}

// The memory check counts, beside the passes, what writing the frame's largest file holds and what its
// threads take: their line buffers, and the address space that their stacks and allocator arenas take
// (which only an address-space limit feels).
TEST(RenderMemory, TheCheckCountsTheFileWritersAndTheThreads) {
    RenderSetup setup;
    setup.width = 1000;
    setup.height = 500;
    setup.threads = 1;
    const RenderMemory one = RenderMemoryNeed(setup, 2);
    EXPECT_EQ(one.encoding, PngWriteMemory(1000, 500));
    EXPECT_GE(one.encoding, 2 * 500 * (3 * 1000 + 1)) << "the PNG rows and their compressed copy";
    EXPECT_EQ(one.workers, 1000 * (12 + 3));
    setup.threads = 8;
    const RenderMemory eight = RenderMemoryNeed(setup, 2);
    EXPECT_EQ(eight.workers, 8 * one.workers);
    EXPECT_EQ(eight.Total(), eight.buffers + eight.workers + eight.encoding);
    if (!kAddressSpaceBoundsWork) GTEST_SKIP() << "sanitizers reserve more address space than the bound";
    // 256 MiB left: one thread's stack and arena fit, eight threads' do not.
    EXPECT_EQ(RunWithAddressSpaceLeft(
                  int64_t(256) << 20,
                  [] {
                      const Int64 none = AvailableMemory(), one = AvailableMemory(1);
                      return none > one && one > AvailableMemory(8) && AvailableMemory(8) == 0 ? 0 : 1;
                  }),
              0);
}
#endif

}  // namespace
}  // namespace c4dhost
