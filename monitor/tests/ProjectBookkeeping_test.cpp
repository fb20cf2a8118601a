// The monitor keeps the project's data-file items in step with the paint in use: imports from the queue on
// idle calls, rescans that import what is missing and delete what no instance uses from "Daubrix Frames".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "FailingHeap.h"
#include "MonitorTest.h"
#include "PaintProject.h"
#include "TavrinInstanceUIDs.h"
#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "foundation/OX_Vector.h"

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
    // Every undo group a plug-in opened, empty ones included (the utility suite the monitor reaches is the
    // project's).
    std::size_t UndoGroups() { return m_host.ProjectApi().UndoGroups().size(); }
    // Through the host's item suite, which lets the import modules dispose of what they made.
    void DeleteAsTheUserDoes(aehost::Item* item) {
        AEGP_SuiteHandler suites(m_host.Basic());
        ASSERT_EQ(suites.Get<AEGP_ItemSuite13>().AEGP_DeleteItem(reinterpret_cast<AEGP_ItemH>(item)),
                  PF_Err_NONE);
    }
    // Keyframes through the host's Keyframe suite, as the effect keys strokes.
    void KeyAt(aehost::EffectInstance& instance, uint64_t uid, A_long frame,
               A_long index = kPaintKeyframesIndex) {
        KeyPaintAt(m_host, *m_effect, instance, index, uid, frame);
    }
    // What the gatherer reads from the instance's stream at index, in its order.
    std::vector<uint64_t> Gathered(aehost::EffectInstance& instance, A_long index) {
        PF_InData in = m_host.MakeInData(*m_effect, &instance);
        AEGP_SuiteHandler suites(m_host.Basic());
        AEGP_EffectRefH effect = nullptr;
        EXPECT_EQ(suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetNewEffectForEffect(0, in.effect_ref, &effect),
                  PF_Err_NONE);
        OX_Vector<uint64_t> uids;
        EXPECT_EQ(GatherFrameKeyframeValues(effect, m_host.Basic(), suites, index, uids), PF_Err_NONE);
        EXPECT_EQ(suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effect), PF_Err_NONE);
        return std::vector<uint64_t>(uids.items, uids.items + uids.size);
    }
    TavrinEntityData* StoredFill() {
        TavrinEntityData* entity = MakePaint(*m_fill, m_host.Basic(), FillPayload(2));
        entity->Store();
        entity->WaitForStorage();
        EXPECT_TRUE(entity->stored);
        return entity;
    }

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

TEST_F(BookkeepingTest, TheGathererReadsEveryKeyframeInTimeOrderAndFreesEachValue) {
    aehost::EffectInstance* instance = Instance();
    EXPECT_EQ(Gathered(*instance, kPaintKeyframesIndex), std::vector<uint64_t>{0}) << "the default value";
    // Inserted out of time order: the list follows the keyframes, and a keyframe without paint gives 0.
    KeyAt(*instance, 9009, 9);
    KeyAt(*instance, 1001, 1);
    KeyAt(*instance, 0, 6);
    KeyAt(*instance, 4004, 4);
    EXPECT_EQ(Gathered(*instance, kPaintKeyframesIndex), (std::vector<uint64_t>{1001, 4004, 0, 9009}));
    EXPECT_EQ(m_host.ProjectApi().OutstandingStreamValues(), 0);
    EXPECT_EQ(m_host.ProjectApi().OutstandingArbValues(), 0);
}

TEST_F(BookkeepingTest, EveryKeyframedPaintAndFillKeepsItsFileAtARescan) {
    TavrinEntityData* paint[] = {StoredPaint(), StoredPaint(), StoredPaint()};
    TavrinEntityData* fill = StoredFill();
    TavrinEntityData* unused = StoredPaint();
    m_host.General().Idle();
    ASSERT_EQ(DataItems().size(), 5u);
    aehost::EffectInstance* instance = Instance();
    // The static value is not in effect once the stream has keyframes.
    Key(*instance, unused->identifier);
    const A_long frames[] = {1, 4, 9};
    for (int i = 0; i < 3; ++i) KeyAt(*instance, paint[i]->identifier, frames[i]);
    KeyAt(*instance, fill->identifier, 2, kFillKeyframesIndex);
    Update();
    for (TavrinEntityData* entity : paint) EXPECT_TRUE(HasItemFor(entity));
    EXPECT_TRUE(HasItemFor(fill));
    EXPECT_FALSE(HasItemFor(unused));
    EXPECT_EQ(DataItems().size(), 4u);
}

TEST_F(BookkeepingTest, AnItemNamedOnlyByALaterKeyframeIsKeptAndImported) {
    TavrinEntityData* first = StoredPaint();
    TavrinEntityData* later = StoredPaint();
    aehost::EffectInstance* instance = Instance();
    KeyAt(*instance, first->identifier, 1);
    KeyAt(*instance, later->identifier, 30);
    // The rescan imports both before the queue does: the later one is in effect at no time the host shows
    // now.
    Update();
    EXPECT_TRUE(HasItemFor(first));
    EXPECT_TRUE(HasItemFor(later));
    m_host.General().SaveProject();
    EXPECT_EQ(later->keepFile, 1) << "a save keeps the file a keyframe names";
}

TEST_F(BookkeepingTest, RemovingAKeyframeThenARescanRemovesItsItem) {
    TavrinEntityData* kept = StoredPaint();
    TavrinEntityData* dropped = StoredPaint();
    aehost::EffectInstance* instance = Instance();
    KeyAt(*instance, kept->identifier, 1);
    KeyAt(*instance, dropped->identifier, 4);
    m_host.General().Idle();
    Update();
    ASSERT_EQ(DataItems().size(), 2u);
    DeleteKeyAt(m_host, *m_effect, *instance, kPaintKeyframesIndex, 4);
    Update();
    EXPECT_TRUE(HasItemFor(kept));
    EXPECT_FALSE(HasItemFor(dropped));
    // Without keyframes the stream's static value (the default, no paint) is all that is used.
    DeleteKeyAt(m_host, *m_effect, *instance, kPaintKeyframesIndex, 1);
    Update();
    EXPECT_TRUE(DataItems().empty());
}

// Paint in use whose item went from the project comes back at the next rescan, however it went: deleted
// by the user, with its "Daubrix Frames" folder, or removed while unused and keyed again (an undo).
TEST_F(BookkeepingTest, PaintInUseWhoseItemWentIsImportedAgain) {
    TavrinEntityData* entity = StoredPaint();
    TavrinEntityData* other = StoredPaint();
    aehost::EffectInstance* instance = Instance();
    Key(*instance, entity->identifier);
    m_host.General().Idle();
    ASSERT_TRUE(HasItemFor(entity));

    for (aehost::Item* item : DataItems()) {
        if (item->source->path == entity->FilePath()) DeleteAsTheUserDoes(item);
    }
    ASSERT_FALSE(HasItemFor(entity));
    Update();
    EXPECT_TRUE(HasItemFor(entity)) << "its item deleted";

    for (const auto& item : m_host.GetProject().Items()) {
        if (item->type == AEGP_ItemType_FOLDER && item->name == kDataFolder) {
            DeleteAsTheUserDoes(item.get());
            break;
        }
    }
    ASSERT_TRUE(DataItems().empty());
    Update();
    EXPECT_TRUE(HasItemFor(entity)) << "its folder deleted";

    Key(*instance, other->identifier);
    Update();
    ASSERT_FALSE(HasItemFor(entity));
    Key(*instance, entity->identifier);
    Update();
    EXPECT_TRUE(HasItemFor(entity)) << "unused, then keyed again";
}

// The host may refuse to add footage: the entity stays queued and a later idle call adds it.
TEST_F(BookkeepingTest, AFailedFootageAddIsTriedAgainAtALaterIdleCall) {
    TavrinEntityData* entity = StoredPaint();
    m_host.Imports().FailFunction("AEGP_AddFootageToProject", PF_Err_OUT_OF_MEMORY);
    m_host.General().Idle();
    EXPECT_FALSE(HasItemFor(entity));
    m_host.Imports().ClearFailures();
    m_host.General().Idle();
    EXPECT_TRUE(HasItemFor(entity));
    EXPECT_EQ(m_host.Imports().OutstandingFootage(), 0);
}

// The host may refuse the placeholder of a missing file too: it is not in the project, so a later call,
// from the queue or from a rescan, adds it.
TEST_F(BookkeepingTest, AFailedPlaceholderAddIsTriedAgainLater) {
    struct Route {
        const char* name;
        std::function<void()> run;
    };
    const Route routes[] = {{"idle call", [this] { m_host.General().Idle(); }},
                            {"rescan", [this] { Update(); }}};
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        TavrinEntityData* entity = StoredPaint();
        Key(*Instance(), entity->identifier);
        const std::string path = entity->GetSelfFilePath();
        ASSERT_TRUE(std::filesystem::remove(path));
        m_host.Imports().FailFunction("AEGP_AddFootageToProject", PF_Err_OUT_OF_MEMORY);
        route.run();
        m_host.Imports().ClearFailures();
        ASSERT_TRUE(DataItems().empty());
        route.run();
        const std::vector<aehost::Item*> items = DataItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_TRUE(items[0]->source->placeholder);
        EXPECT_EQ(items[0]->source->path, path);
        EXPECT_EQ(m_host.Imports().OutstandingFootage(), 0);
        DeleteAsTheUserDoes(items[0]);
    }
}

// Keyframe values the host cannot hand out (its copy of the value ran out of memory) tell nothing about
// the paint they name: a save then neither drops the item of that paint nor lets its file go at quit.
TEST_F(BookkeepingTest, PaintWhoseKeyframeCannotBeReadAtASaveKeepsItsItemAndFile) {
    TavrinEntityData* entity = StoredPaint();
    KeyAt(*Instance(), entity->identifier, 3);
    m_host.General().Idle();
    ASSERT_TRUE(HasItemFor(entity));
    const std::string path = entity->GetSelfFilePath();
    m_host.ProjectApi().FailFunction("AEGP_GetNewKeyframeValue", PF_Err_OUT_OF_MEMORY);
    m_host.General().SaveProject();
    m_host.ProjectApi().ClearFailures();
    EXPECT_TRUE(HasItemFor(entity));
    EXPECT_EQ(entity->keepFile, 1);
    EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
    m_effect = nullptr;
    m_host.General().Shutdown();
    EXPECT_TRUE(std::filesystem::exists(path));
}

// How a save's walk of the project is made to fail part-way: `set` (true) makes the fault, (false) ends it.
struct WalkFault {
    std::string name;
    std::function<void(aehost::AeHost&, bool)> set;
    bool refusesHeap = false;  // needs the test heap, which the sanitizer builds' runtimes replace
};

void PrintTo(const WalkFault& fault, std::ostream* out) {
    *out << fault.name;
}

// A suite function that returns an error from its call after `succeedingCalls` on.
WalkFault FailedCall(const char* function, long succeedingCalls) {
    return {function, [=](aehost::AeHost& host, bool on) {
                if (on) host.ProjectApi().FailFunction(function, PF_Err_OUT_OF_MEMORY, succeedingCalls);
                if (!on) host.ProjectApi().ClearFailures();
            }};
}

// A Footage suite function that returns an error at every call.
WalkFault FailedFootageCall(const char* function) {
    return {function, [=](aehost::AeHost& host, bool on) {
                if (on) host.Imports().FailFunction(function, PF_Err_OUT_OF_MEMORY);
                if (!on) host.Imports().ClearFailures();
            }};
}

// A suite the host does not give: the walk throws when it first asks for it.
template <class Suite>
WalkFault WithoutSuite(const char* name) {
    return {name, [](aehost::AeHost& host, bool on) {
                if (on) host.Suites().Withdraw<Suite>();
                if (!on) host.Suites().Restore<Suite>();
            }};
}

// The walk's lists refused memory: the test heap refuses, on the host's main thread, the block of one
// identifier that a list asks for first.
WalkFault ListsWithoutMemory() {
    auto heap = std::make_shared<std::unique_ptr<testheap::FailingHeapOnThisThread>>();
    return {"ListsWithoutMemory",
            [heap](aehost::AeHost&, bool on) {
                if (on)
                    *heap = std::make_unique<testheap::FailingHeapOnThisThread>(sizeof(uint64_t),
                                                                                sizeof(uint64_t) + 1);
                if (!on) heap->reset();
            },
            true};
}

// A walk of the project that fails or throws part-way drops the branches it did not reach: the paint of
// the instances there is unknown, not unused, and the items it did not read may be the paint's own. A save
// then deletes no item, imports none a second time and lets no file go at quit. Each case has a project of
// its own: the setup's empty composition, "Daubrix Frames" with the paint's items, the composition of the
// instance that uses them (two paint keyframes and its glimmet paint), and that layer's plate; each failed
// call begins at the call that reaches the instance's branch. (The current value read when a keyframe
// count is missing names the first keyframe's paint only.)
class SaveWalkFaultTest : public BookkeepingTest, public ::testing::WithParamInterface<WalkFault> {};

TEST_P(SaveWalkFaultTest, AtASaveDeletesNoItemImportsNoneTwiceAndKeepsEveryFile) {
    if (GetParam().refusesHeap && !testheap::HeapCanFail()) GTEST_SKIP() << "the heap cannot refuse here";
    TavrinEntityData* glimmet = MakePaint(*m_glimmet, m_host.Basic(), GlimmetPayload());
    glimmet->Store();
    glimmet->WaitForStorage();
    const std::vector<TavrinEntityData*> paint = {StoredPaint(), StoredPaint(), glimmet};
    m_host.General().Idle();
    aehost::EffectInstance& instance =
        *ApplyOnNewLayer(m_host, *m_effect, m_host.GetProject().AddComp("painted"));
    KeyAt(instance, paint[0]->identifier, 3);
    KeyAt(instance, paint[1]->identifier, 9);
    ShowGlimmetPaint(m_host, *m_effect, instance, glimmet->identifier);
    for (TavrinEntityData* entity : paint) {
        ASSERT_TRUE(HasItemFor(entity));
        entity->keepFile = 0;
    }
    const std::size_t items = DataItems().size();
    GetParam().set(m_host, true);
    m_host.General().SaveProject();
    GetParam().set(m_host, false);
    EXPECT_EQ(DataItems().size(), items);
    std::vector<std::string> paths;
    for (TavrinEntityData* entity : paint) {
        EXPECT_TRUE(HasItemFor(entity)) << entity->identifier;
        EXPECT_EQ(entity->keepFile, 1) << entity->identifier;
        paths.push_back(entity->GetSelfFilePath());
    }
    EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
    m_effect = nullptr;
    m_host.General().Shutdown();
    for (const std::string& path : paths) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(
    Walk, SaveWalkFaultTest,
    ::testing::Values(FailedCall("AEGP_GetFirstProjItem", 0), FailedCall("AEGP_GetNextProjItem", 4),
                      FailedCall("AEGP_GetItemType", 5), FailedCall("AEGP_GetCompFromItem", 1),
                      FailedCall("AEGP_GetCompNumLayers", 1), FailedCall("AEGP_GetCompLayerByIndex", 0),
                      FailedCall("AEGP_GetLayerObjectType", 0), FailedCall("AEGP_GetLayerNumEffects", 0),
                      FailedCall("AEGP_GetLayerEffectByIndex", 0),
                      FailedCall("AEGP_GetInstalledKeyFromLayerEffect", 0),
                      FailedCall("AEGP_GetEffectMatchName", 0), FailedCall("AEGP_GetStreamNumKFs", 0),
                      // the glimmet paint's state, after the fill's current value
                      FailedCall("AEGP_GetNewStreamValue", 1),
                      FailedFootageCall("AEGP_GetMainFootageFromItem"),
                      FailedFootageCall("AEGP_GetFootageSignature"), FailedFootageCall("AEGP_GetFootagePath"),
                      WithoutSuite<AEGP_CompSuite15>("WithoutTheCompSuite"),
                      WithoutSuite<AEGP_LayerSuite13>("WithoutTheLayerSuite"),
                      WithoutSuite<AEGP_EffectSuite3>("WithoutTheEffectSuite"),
                      WithoutSuite<AEGP_KeyframeSuite4>("WithoutTheKeyframeSuite"),
                      WithoutSuite<AEGP_FootageSuite5>("WithoutTheFootageSuite"), ListsWithoutMemory()),
    [](const ::testing::TestParamInfo<WalkFault>& info) { return info.param.name; });

// A missing file in use that already has its placeholder changes nothing at later rescans: no undo
// group is opened for it.
TEST_F(BookkeepingTest, AMissingFileWithItsPlaceholderOpensNoUndoGroupAtRescans) {
    TavrinEntityData* entity = StoredPaint();
    Key(*Instance(), entity->identifier);
    ASSERT_TRUE(std::filesystem::remove(entity->GetSelfFilePath()));
    Update();
    ASSERT_EQ(DataItems().size(), 1u);
    const std::size_t groups = UndoGroups();
    Update();
    m_host.General().Idle();
    EXPECT_EQ(UndoGroups(), groups);
    EXPECT_EQ(DataItems().size(), 1u);
}

// An import and a store's sweep on another thread: the sweep queues the entity it writes while the host
// imports a file (the import module reports it to the stores). Neither may wait for the other.
TEST_F(BookkeepingTest, AnImportAndASweepOnAnotherThreadDoNotDeadlock) {
    StoredPaint();
    TavrinEntityData* swept = MakeFramePaint(*m_frame, m_host.Basic(), 2);
    TavrinEntityData* newest = MakeFramePaint(*m_frame, m_host.Basic(), 3);
    bool sweptDuringImport = false;
    m_host.Imports().SetImportObserver([&](const std::string&) {
        if (sweptDuringImport) return;
        sweptDuringImport = true;
        std::thread sweep([&] {
            m_frame->NotifyOfUsage(swept);
            m_frame->NotifyOfUsage(newest);  // purges (so writes and queues) the older, unused one
        });
        sweep.join();
    });
    m_host.General().Idle();
    m_host.Imports().SetImportObserver(nullptr);
    EXPECT_TRUE(sweptDuringImport);
    swept->WaitForStorage();
    EXPECT_EQ(swept->stored, 1);
    m_host.General().Idle();
    EXPECT_TRUE(HasItemFor(swept));
}

}  // namespace
}  // namespace monitortest
