// End to end: paint made through the shared suite and keyed on an instance, the project saved, the host
// quit; a fresh host reopens the project and finds the same samples. Without a save, quitting deletes the
// paint's file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "AeHostTest.h"
#include "MonitorTest.h"
#include "PaintProject.h"
#include "TavrinInstanceUIDs.h"
#include "TavrinSuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ProjectFile.h"

namespace monitortest {
namespace {

using Bytes = std::vector<uint8_t>;

// One run of the host with the monitor, the import plug-ins and the effect; quitting is its destructor.
struct PaintSession {
    aehost::AeHost host;
    aehost::EffectModule* effect = nullptr;

    PaintSession() {
        EXPECT_EQ(host.General().Load(aehost::PluginPath(kMonitorPluginName)), PF_Err_NONE);
        EXPECT_EQ(LoadParsers(host), PF_Err_NONE);
        effect = &LoadDaubrixEffect(host);
    }
    ~PaintSession() {
        EXPECT_EQ(aehost::UnloadEffect(host, *effect), PF_Err_NONE);
        host.General().Shutdown();
        for (const std::string& leak : host.Leaks()) ADD_FAILURE() << leak;
    }
    TavrinEntityStore& Frames() { return *MonitorStore(host.Basic(), tavrin::kTavrinFramePaint); }
    TavrinEntityStore& Fills() { return *MonitorStore(host.Basic(), tavrin::kTavrinFillPaint); }
    std::size_t DataItems() { return FootageIn(host.GetProject(), "Daubrix Frames").size(); }
    void Rescan() {
        TavrinSuiteHandler suite(host.Basic());
        ASSERT_EQ(suite.Suite()->UpdateProjectFiles(), PF_Err_NONE);
    }
};

// Paint as it was keyed: its store, identifier, samples and file.
struct KeyedPaint {
    int kind = 0;
    uint64_t uid = 0;
    Bytes samples;
    std::string file;
};

class PaintSurvivesSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        m_home = std::filesystem::temp_directory_path() / ("daubrix_e2e_" + std::to_string(random()));
        std::filesystem::create_directories(m_home);
        setenv("DAUBRIX_DATA_HOME", m_home.c_str(), 1);
        m_project = (m_home / "paint.dbxproj").string();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
    }

    // Paints on a new instance, as a stroke leaves it: new frame paint, stored, keyed. Returns its file.
    std::string Paint(PaintSession& session, uint64_t& uid, Bytes& samples) {
        aehost::Project& project = session.host.GetProject();
        aehost::EffectInstance* instance =
            ApplyOnNewLayer(session.host, *session.effect, project.AddComp("comp"));
        TavrinEntityData* entity = MakeFramePaint(session.Frames(), session.host.Basic(), 5);
        uid = entity->identifier;
        samples.assign(entity->Buffer(), entity->Buffer() + entity->BufferSize());
        entity->Store();
        entity->WaitForStorage();
        KeyPaint(session.host, *session.effect, *instance, kPaintKeyframesIndex, uid);
        session.host.General().Idle();
        return entity->GetSelfFilePath();
    }

    // Stores the paint and keys it at the frame of the instance's stream at index.
    KeyedPaint KeyStored(PaintSession& session, aehost::EffectInstance& instance, TavrinEntityData* entity,
                         A_long index, A_long frame) {
        entity->Store();
        entity->WaitForStorage();
        KeyPaintAt(session.host, *session.effect, instance, index, entity->identifier, frame);
        const int kind = index == kPaintKeyframesIndex ? tavrin::kTavrinFramePaint : tavrin::kTavrinFillPaint;
        return {kind, entity->identifier, Bytes(entity->Buffer(), entity->Buffer() + entity->BufferSize()),
                entity->GetSelfFilePath()};
    }
    // Paint keyed at frames 1, 4 and 9 and a fill keyed at 2 on a new instance, imported by an idle call.
    std::vector<KeyedPaint> PaintKeyframes(PaintSession& session) {
        aehost::Project& project = session.host.GetProject();
        aehost::EffectInstance* instance =
            ApplyOnNewLayer(session.host, *session.effect, project.AddComp("comp"));
        std::vector<KeyedPaint> keyed;
        for (const A_long frame : {1, 4, 9}) {
            TavrinEntityData* entity =
                MakeFramePaint(session.Frames(), session.host.Basic(), 2 + int32_t(frame));
            keyed.push_back(KeyStored(session, *instance, entity, kPaintKeyframesIndex, frame));
        }
        TavrinEntityData* fill = MakePaint(session.Fills(), session.host.Basic(), FillPayload(3));
        keyed.push_back(KeyStored(session, *instance, fill, kFillKeyframesIndex, 2));
        session.host.General().Idle();
        return keyed;
    }

    std::filesystem::path m_home;
    std::string m_project;
};

TEST_F(PaintSurvivesSaveTest, SavedPaintIsThereAfterQuitAndReopensWithTheSameSamples) {
    uint64_t uid = 0;
    Bytes samples;
    std::string file;
    {
        PaintSession first;
        file = Paint(first, uid, samples);
        ASSERT_EQ(FootageIn(first.host.GetProject(), "Daubrix Frames").size(), 1u);
        std::string error;
        ASSERT_EQ(aehost::SaveProject(first.host, *first.effect, m_project, error), PF_Err_NONE) << error;
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << "the saved paint's file survives the quit";
    {
        PaintSession second;
        std::string error;
        ASSERT_EQ(aehost::OpenProject(second.host, *second.effect, m_project, error), PF_Err_NONE) << error;
        ASSERT_EQ(FootageIn(second.host.GetProject(), "Daubrix Frames").size(), 1u);
        // Reopening reported the file: the store knows the entity without reading it yet.
        ASSERT_NE(second.Frames().FindInStoreByUID(uid), nullptr);
        TavrinEntityData* entity = second.Frames().FindByUID(uid);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(Bytes(entity->Buffer(), entity->Buffer() + entity->BufferSize()), samples);
    }
    EXPECT_TRUE(std::filesystem::exists(file)) << "a file the reopened project holds is kept again";
}

TEST_F(PaintSurvivesSaveTest, KeyframedPaintSurvivesSaveQuitAndReopen) {
    std::vector<KeyedPaint> keyed;
    {
        PaintSession first;
        keyed = PaintKeyframes(first);
        ASSERT_EQ(first.DataItems(), keyed.size());
        std::string error;
        ASSERT_EQ(aehost::SaveProject(first.host, *first.effect, m_project, error), PF_Err_NONE) << error;
    }
    for (const KeyedPaint& paint : keyed) ASSERT_TRUE(std::filesystem::exists(paint.file)) << paint.file;
    {
        PaintSession second;
        std::string error;
        ASSERT_EQ(aehost::OpenProject(second.host, *second.effect, m_project, error), PF_Err_NONE) << error;
        // A rescan deletes from "Daubrix Frames" what no keyframe names: all four are named again.
        second.Rescan();
        ASSERT_EQ(second.DataItems(), keyed.size());
        for (const KeyedPaint& paint : keyed) {
            TavrinEntityStore& store =
                paint.kind == tavrin::kTavrinFramePaint ? second.Frames() : second.Fills();
            TavrinEntityData* entity = store.FindByUID(paint.uid);
            ASSERT_NE(entity, nullptr) << paint.file;
            EXPECT_EQ(Bytes(entity->Buffer(), entity->Buffer() + entity->BufferSize()), paint.samples);
        }
    }
    for (const KeyedPaint& paint : keyed) EXPECT_TRUE(std::filesystem::exists(paint.file)) << paint.file;
}

TEST_F(PaintSurvivesSaveTest, UnsavedPaintIsDeletedAtQuit) {
    uint64_t uid = 0;
    Bytes samples;
    std::string file;
    {
        PaintSession session;
        file = Paint(session, uid, samples);
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace monitortest
