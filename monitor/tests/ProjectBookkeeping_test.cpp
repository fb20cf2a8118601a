// The monitor keeps the project's data-file items in step with the paint in use: imports from the queue on
// idle calls, rescans that import what is missing and delete what no instance uses from "Daubrix Frames".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MonitorTest.h"
#include "PaintProject.h"
#include "TavrinInstanceUIDs.h"
#include "TavrinSuiteHandler.h"
#include "aehost/EffectLifecycle.h"

namespace monitortest {
namespace {

class BookkeepingTest : public MonitorTest {
  protected:
    void SetUp() override {
        MonitorTest::SetUp();
        ASSERT_EQ(LoadMonitor(), PF_Err_NONE);
        ASSERT_EQ(LoadParsers(m_host), PF_Err_NONE);
        FetchStores();
        m_effect = &LoadDaubrixEffect(m_host);
        m_comp = &m_host.GetProject().AddComp("comp");
    }
    void TearDown() override {
        if (m_effect != nullptr) {
            EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        }
        MonitorTest::TearDown();
    }

    // Frame paint whose file is written.
    TavrinEntityData* StoredPaint(int32_t samples = 3) {
        TavrinEntityData* entity = MakeFramePaint(*m_frame, m_host.Basic(), samples);
        entity->Store();
        entity->WaitForStorage();
        EXPECT_TRUE(entity->stored);
        return entity;
    }
    aehost::EffectInstance* Instance(A_long objectType = 0) {
        return ApplyOnNewLayer(m_host, *m_effect, *m_comp, objectType);
    }
    void Key(aehost::EffectInstance& instance, uint64_t uid) {
        KeyPaint(m_host, *m_effect, instance, kPaintKeyframesIndex, uid);
    }
    std::vector<aehost::Item*> DataItems() { return FootageIn(m_host.GetProject(), kDataFolder); }
    bool HasItemFor(const TavrinEntityData* entity) {
        for (aehost::Item* item : DataItems()) {
            if (item->source->path == const_cast<TavrinEntityData*>(entity)->FilePath()) return true;
        }
        return false;
    }
    void Update() {
        TavrinSuiteHandler suite(m_host.Basic());
        ASSERT_EQ(suite.Suite()->UpdateProjectFiles(), PF_Err_NONE);
    }
    // A data file imported by hand into a folder (null: the root).
    void ImportInto(TavrinEntityData* entity, aehost::Item* folder) {
        auto source = std::make_unique<aehost::FootageSource>();
        ASSERT_EQ(m_host.Imports().ImportFile(entity->GetSelfFilePath(), *source), PF_Err_NONE);
        m_host.GetProject().AddFootage("by hand", std::move(source), folder);
    }
    std::size_t UndoGroups() { return m_host.General().UndoGroups().size(); }

    static constexpr const char* kDataFolder = "Daubrix Frames";
    aehost::EffectModule* m_effect = nullptr;
    aehost::Comp* m_comp = nullptr;
};

TEST_F(BookkeepingTest, WrittenFilesAreImportedIntoTheDataFolderOnTheNextIdleCall) {
    TavrinEntityData* a = StoredPaint();
    TavrinEntityData* b = StoredPaint();
    EXPECT_TRUE(DataItems().empty());
    m_host.General().Idle();
    ASSERT_EQ(DataItems().size(), 2u);
    EXPECT_TRUE(HasItemFor(a));
    EXPECT_TRUE(HasItemFor(b));
    EXPECT_EQ(DataItems()[0]->source->signature, AE_FourCharCode("TQF_"));
    EXPECT_EQ(m_host.General().OpenUndoGroups(), 0);
    // The queue is empty now: further idle calls change nothing and open no undo group.
    const std::size_t groups = UndoGroups();
    m_host.General().Idle();
    EXPECT_EQ(DataItems().size(), 2u);
    EXPECT_EQ(UndoGroups(), groups);
}

TEST_F(BookkeepingTest, AnUnusedItemInTheDataFolderIsRemovedTheSameElsewhereIsKept) {
    TavrinEntityData* used = StoredPaint();
    TavrinEntityData* unused = StoredPaint();
    TavrinEntityData* atRoot = StoredPaint();
    TavrinEntityData* inOther = StoredPaint();
    aehost::Item& other = m_host.GetProject().AddFolder("Other");
    // The two kept ones are imported by hand before the idle call, so the queue finds them reported.
    ImportInto(atRoot, nullptr);
    ImportInto(inOther, &other);
    m_host.General().Idle();
    Key(*Instance(), used->identifier);
    Update();
    EXPECT_TRUE(HasItemFor(used));
    EXPECT_FALSE(HasItemFor(unused));
    EXPECT_EQ(FootageIn(m_host.GetProject(), "Other").size(), 1u);
    std::size_t rootFootage = 0;
    for (const auto& item : m_host.GetProject().Items())
        rootFootage += item->source && item->parent == nullptr;
    EXPECT_EQ(rootFootage, 1u);
}

TEST_F(BookkeepingTest, TwoInstancesSharingAnIdentifierImportItOnce) {
    TavrinEntityData* shared = StoredPaint();
    Key(*Instance(), shared->identifier);
    Key(*Instance(), shared->identifier);
    // The rescan imports it before the queue does; the queue then finds it reported and adds nothing.
    Update();
    ASSERT_EQ(DataItems().size(), 1u);
    m_host.General().Idle();
    EXPECT_EQ(DataItems().size(), 1u);
}

TEST_F(BookkeepingTest, IdentifiersOfInstancesOnTextOrShapeLayersCountAsUnused) {
    TavrinEntityData* onText = StoredPaint();
    TavrinEntityData* onShape = StoredPaint();
    m_host.General().Idle();
    ASSERT_EQ(DataItems().size(), 2u);
    Key(*Instance(AEGP_ObjectType_TEXT), onText->identifier);
    Key(*Instance(AEGP_ObjectType_VECTOR), onShape->identifier);
    Update();
    EXPECT_TRUE(DataItems().empty());
}

TEST_F(BookkeepingTest, AQueuedEntityIsImportedOnTheFirstIdleCallAfterItsFileIsWritten) {
    TavrinEntityData* entity = MakeFramePaint(*m_frame, m_host.Basic(), 2);
    {
        TavrinSuiteHandler suite(m_host.Basic());
        ASSERT_EQ(suite.Suite()->AddEntityToImportQueue(entity), PF_Err_NONE);
    }
    for (int i = 0; i < 3; ++i) m_host.General().Idle();
    EXPECT_TRUE(DataItems().empty()) << "a file that is not written is never imported";
    // Storing queues it a second time; still one item results.
    entity->Store();
    entity->WaitForStorage();
    m_host.General().Idle();
    EXPECT_EQ(DataItems().size(), 1u);
    m_host.General().Idle();
    EXPECT_EQ(DataItems().size(), 1u);
}

TEST_F(BookkeepingTest, AMissingFileGetsOnePlaceholderNotOnePerIdleCall) {
    TavrinEntityData* entity = StoredPaint();
    const std::string path = entity->GetSelfFilePath();
    ASSERT_TRUE(std::filesystem::remove(path));
    for (int i = 0; i < 4; ++i) m_host.General().Idle();
    const std::vector<aehost::Item*> items = DataItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0]->source->placeholder);
    EXPECT_EQ(items[0]->source->path, path);
    EXPECT_EQ(items[0]->source->width, 720);
    EXPECT_EQ(items[0]->source->height, 576);
}

TEST_F(BookkeepingTest, AnUpdateWithNothingToChangeOpensNoUndoGroup) {
    TavrinEntityData* entity = StoredPaint();
    Key(*Instance(), entity->identifier);
    m_host.General().Idle();
    const std::size_t groups = UndoGroups();
    Update();
    EXPECT_EQ(UndoGroups(), groups);
    EXPECT_EQ(DataItems().size(), 1u);
}

TEST_F(BookkeepingTest, ASaveKeepsTheFileOfAnEntityInUseThatIsNotYetInTheProject) {
    TavrinEntityData* entity = StoredPaint();
    Key(*Instance(), entity->identifier);
    ASSERT_EQ(entity->keepFile, 0);
    m_host.General().SaveProject();
    EXPECT_EQ(entity->keepFile, 1);
    const std::string path = entity->GetSelfFilePath();
    // Quit: the effect goes, then the monitor's death hook deletes the files nobody keeps.
    EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
    m_effect = nullptr;
    m_host.General().Shutdown();
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(BookkeepingTest, AnEntityDeletedWhileQueuedLeavesTheQueue) {
    // Not listed: the effect disposes of entities that never made it into the store.
    TavrinEntityData* entity = m_frame->NewItem();
    ASSERT_NE(entity, nullptr);
    {
        TavrinSuiteHandler suite(m_host.Basic());
        ASSERT_EQ(suite.Suite()->AddEntityToImportQueue(entity), PF_Err_NONE);
    }
    m_frame->DeleteItem(entity);
    // The idle call would read the deleted entity if it were still queued (ASan reports it).
    m_host.General().Idle();
    EXPECT_TRUE(DataItems().empty());
}

}  // namespace
}  // namespace monitortest
