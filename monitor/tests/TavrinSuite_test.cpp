// The shared suite as the effect and the import plug-ins meet it: through the host's registry only.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "MonitorTest.h"

namespace monitortest {
namespace {

using Suite = AEGP_TavrinSuite1;

// Fixture for tests that need a started monitor: after the base setup it loads the monitor,
// requiring no error, and fetches the stores into m_frame, m_fill, m_glimmet and m_brush.
class SuiteTest : public MonitorTest {
  protected:
    void SetUp() override {
        MonitorTest::SetUp();
        ASSERT_EQ(LoadMonitor(), PF_Err_NONE);
        FetchStores();
    }

    // A listed frame entity with a small payload in memory.
    TavrinEntityData* NewListedFrame() {
        // The new frame gets a 24-byte payload and is marked loaded before it is added, so it is
        // listed in the frame store. Rows that need an unlisted entity call NewItem directly
        // instead.
        TavrinEntityData* entity = m_frame->NewItem();
        TavrinRasterEntityDataAllocateStorage(entity, m_host.Basic(), 24);
        entity->loaded = 1;
        m_frame->Add(entity);
        return entity;
    }
};

// One row per suite slot: the slot's position in the suite record, a name for the failure trace,
// and a check that exercises the function through a suite reference.
struct SlotRow {
    int slot;
    const char* name;
    std::function<void(const Suite&)> check;
};

// All rows share one fixture and one monitor, so entities left in the stores by earlier rows are
// still there when later rows run.
TEST_F(SuiteTest, EverySlotDoesWhatItSays) {
    aehost::GeneralPlugins& general = m_host.General();
    const std::vector<SlotRow> rows = {
        {0, "RequestItemBufferGrab",
         [&](const Suite& s) {
             // Idle runs first so that any earlier request is used up, and the IdleRequested seen
             // afterwards can only come from this call.
             general.Idle();
             RequestItemBufferGrabInfo request;
             request.callBack = false;
             EXPECT_EQ(s.RequestItemBufferGrab(request), PF_Err_NONE);
             EXPECT_TRUE(general.IdleRequested());
             general.Idle();
         }},
        {1, "GetItemBufferGrabWorld",
         [&](const Suite& s) {
             // The pointer starts non-null so that the expected nullptr proves the call wrote it.
             // No grab has run, so there is no world to hand out.
             PF_LayerDef dummy{};
             PF_LayerDef* world = &dummy;
             EXPECT_EQ(s.GetItemBufferGrabWorld(&world), PF_Err_NONE);
             EXPECT_EQ(world, nullptr);
         }},
        {2, "ReleaseItemBufferGrabWorld",
         [&](const Suite& s) {
             EXPECT_EQ(s.ReleaseItemBufferGrabWorld(), PF_Err_NONE);
             PF_LayerDef* world = nullptr;
             // Even after a release, asking for the world still yields nullptr.
             s.GetItemBufferGrabWorld(&world);
             EXPECT_EQ(world, nullptr);
         }},
        {3, "RequestGarbageDisposal",
         [&](const Suite& s) {
             general.Idle();
             EXPECT_EQ(s.RequestGarbageDisposal(), PF_Err_NONE);
             EXPECT_TRUE(general.IdleRequested());
         }},
        {4, "GetFacilitiesPointers",
         [&](const Suite& s) {
             // The four pointers come back in store order: frame first and brush fourth, matching
             // kinds 1 and 4 in the routing tests. The set shows that all four are distinct.
             void* stores[4] = {};
             EXPECT_EQ(s.GetFacilitiesPointers(&stores[0], &stores[1], &stores[2], &stores[3]), PF_Err_NONE);
             EXPECT_EQ(std::set<void*>(stores, stores + 4).size(), 4u);
             EXPECT_EQ(stores[0], m_frame);
             EXPECT_EQ(stores[3], m_brush);
         }},
        {5, "UpdateProjectFiles", [&](const Suite& s) { EXPECT_EQ(s.UpdateProjectFiles(), PF_Err_NONE); }},
        {6, "AddEntityToImportQueue",
         [&](const Suite& s) {
             TavrinEntityData* entity = NewListedFrame();
             EXPECT_EQ(s.AddEntityToImportQueue(entity), PF_Err_NONE);
         }},
        {7, "SetFileSaved",
         [&](const Suite& s) {
             TavrinEntityData* entity = NewListedFrame();
             // keepFile is cleared first, so the 1 checked afterwards can only come from
             // SetFileSaved matching this identifier with the frame kind.
             entity->keepFile = 0;
             EXPECT_EQ(s.SetFileSaved(entity->identifier, tavrin::kTavrinFramePaint), PF_Err_NONE);
             EXPECT_EQ(entity->keepFile, 1);
         }},
        {8, "CreateNewEntity",
         [&](const Suite& s) {
             void* made = nullptr;
             // A created entity has the fill kind and keepFile set, but it is not listed in its
             // store. It is disposed at the end so it does not outlive the row.
             EXPECT_EQ(s.CreateNewEntity(m_fill, &made), PF_Err_NONE);
             auto* entity = static_cast<TavrinEntityData*>(made);
             ASSERT_NE(entity, nullptr);
             EXPECT_EQ(entity->Kind(), tavrin::kTavrinFillPaint);
             EXPECT_EQ(entity->keepFile, 1);
             EXPECT_EQ(m_fill->FindInStoreByUID(entity->identifier), nullptr);
             s.DisposeEntity(m_fill, entity);
         }},
        {9, "DisposeEntity",
         [&](const Suite& s) {
             void* made = nullptr;
             s.CreateNewEntity(m_glimmet, &made);
             EXPECT_EQ(s.DisposeEntity(m_glimmet, made), PF_Err_NONE);
             // Disposing nullptr is accepted without error.
             EXPECT_EQ(s.DisposeEntity(m_glimmet, nullptr), PF_Err_NONE);
         }},
        {10, "DeleteOthersFromStore",
         [&](const Suite& s) {
             // The frame store also holds every listed frame from earlier rows.
             // DeleteOthersFromStore removes them all, so exactly the kept entity remains.
             NewListedFrame();
             TavrinEntityData* keep = NewListedFrame();
             EXPECT_EQ(s.DeleteOthersFromStore(m_frame, keep), PF_Err_NONE);
             ASSERT_EQ(m_frame->Entities().size(), 1u);
             EXPECT_EQ(m_frame->Entities()[0], keep);
         }},
        {11, "AddItemToStore",
         [&](const Suite& s) {
             // A null entity is accepted. A real one is found by its UID only after its owner is
             // set and AddItemToStore has run.
             EXPECT_EQ(s.AddItemToStore(nullptr), PF_Err_NONE);
             TavrinEntityData* entity = m_glimmet->NewItem();
             entity->owner = m_glimmet;
             EXPECT_EQ(s.AddItemToStore(entity), PF_Err_NONE);
             EXPECT_EQ(m_glimmet->FindInStoreByUID(entity->identifier), entity);
         }},
        {12, "NotifyOfEntityUsage",
         [&](const Suite& s) {
             EXPECT_EQ(s.NotifyOfEntityUsage(nullptr), PF_Err_NONE);
             TavrinEntityData* entity = NewListedFrame();
             EXPECT_EQ(s.NotifyOfEntityUsage(entity), PF_Err_NONE);
             // UsageOrder is reached through the RAM-supervised store type. The entity just
             // notified must be the last entry.
             const auto order = static_cast<TavrinStoreRamSupervised*>(m_frame)->UsageOrder();
             ASSERT_FALSE(order.empty());
             EXPECT_EQ(order.back(), entity);
         }},
        {13, "AllocateEntityStorage",
         [&](const Suite& s) {
             TavrinEntityData* entity = m_frame->NewItem();
             EXPECT_EQ(s.AllocateEntityStorage(entity, 64), PF_Err_NONE);
             ASSERT_NE(entity->Buffer(), nullptr);
             // A request for 64 bytes yields a buffer 8 bytes longer, 72, and its first four bytes
             // are zero.
             EXPECT_EQ(entity->BufferSize(), 72);
             EXPECT_EQ(entity->Buffer()[0] | entity->Buffer()[1] | entity->Buffer()[2] | entity->Buffer()[3],
                       0);
             s.DisposeEntity(m_frame, entity);
         }},
        {14, "DeallocateEntityTempMem",
         [&](const Suite& s) {
             TavrinEntityData* entity = m_frame->NewItem();
             s.AllocateEntityStorage(entity, 64);
             // The baseline is taken after the first allocation. A second allocation of 128 adds
             // exactly one outstanding block, and DeallocateEntityTempMem frees that block,
             // restoring the count.
             const long before = m_host.Memory().OutstandingBlocks();
             s.AllocateEntityStorage(entity, 128);
             EXPECT_EQ(m_host.Memory().OutstandingBlocks(), before + 1);
             EXPECT_EQ(s.DeallocateEntityTempMem(entity), PF_Err_NONE);
             EXPECT_EQ(m_host.Memory().OutstandingBlocks(), before);
             s.DisposeEntity(m_frame, entity);
         }},
        {15, "FetchEntity",
         [&](const Suite& s) {
             TavrinEntityData* entity = m_frame->NewItem();
             // This entity was never stored, so there is nothing to fetch: it is marked missing
             // and gets no buffer.
             EXPECT_EQ(s.FetchEntity(entity), PF_Err_NONE);
             EXPECT_EQ(entity->missing, 1);
             EXPECT_EQ(entity->Buffer(), nullptr);
             s.DisposeEntity(m_frame, entity);
         }},
        {16, "StoreEntity",
         [&](const Suite& s) {
             TavrinEntityData* entity = NewListedFrame();
             EXPECT_EQ(s.StoreEntity(entity), PF_Err_NONE);
             // Storing runs in the background, so the stored flag and the file are checked only
             // after WaitForStorage.
             entity->WaitForStorage();
             EXPECT_EQ(entity->stored, 1);
             EXPECT_TRUE(std::filesystem::exists(entity->FilePath()));
         }},
        {17, "ReportFileImported",
         [&](const Suite& s) {
             // Nothing was created for UID 4242 beforehand. Reporting a .tqb file makes the brush
             // store list an entity with that UID and mark it imported.
             EXPECT_EQ(s.ReportFileImported("/project/files/4242.tqb"), PF_Err_NONE);
             TavrinEntityData* entity = m_brush->FindInStoreByUID(4242);
             ASSERT_NE(entity, nullptr);
             EXPECT_EQ(entity->imported, 1);
         }},
        {18, "SelectFolderDialogOnIdle",
         [&](const Suite& s) {
             general.Idle();
             char target[1024] = "unchanged";
             bool finished = true;
             // The dialog is only queued for idle. Finished is cleared and idle is requested, but
             // the target is untouched until idle runs.
             EXPECT_EQ(s.SelectFolderDialogOnIdle(target, 0, &finished), PF_Err_NONE);
             EXPECT_FALSE(finished);
             EXPECT_TRUE(general.IdleRequested());
             // Target and finished live on this lambda's stack. Invalidating the handles keeps a
             // later idle from writing to them after the row returns.
             s.InvalidateInstanceHandles();
         }},
        {19, "InvalidateInstanceHandles",
         [&](const Suite& s) {
             char target[1024] = "unchanged";
             bool finished = true;
             // A dialog is queued pointing at local buffers, and its handles are then invalidated.
             // Even with a Folder stub that would return a path, the next idle leaves both the
             // target and finished as they were.
             s.SelectFolderDialogOnIdle(target, 0, &finished);
             EXPECT_EQ(s.InvalidateInstanceHandles(), PF_Err_NONE);
             Eval("var Folder = { selectDialog: function (p) { return { fsName: '/chosen' }; } };");
             general.Idle();
             EXPECT_STREQ(target, "unchanged");
             EXPECT_FALSE(finished);
         }},
        {20, "RunScriptOnIdle",
         [&](const Suite& s) {
             char result[kTavrinScriptBufferSize] = {};
             bool finished = false;
             // The expression is evaluated on the next idle. Its string value, 'ran ' plus 21, is
             // copied into result and finished is set.
             EXPECT_EQ(s.RunScriptOnIdle("'ran ' + (20 + 1)", result, &finished, true), PF_Err_NONE);
             EXPECT_TRUE(general.IdleRequested());
             general.Idle();
             EXPECT_TRUE(finished);
             EXPECT_STREQ(result, "ran 21");
         }},
        {21, "UndoDetectionSet",
         [&](const Suite& s) {
             // An undo issued before detection is switched on is not reported by the get that
             // follows.
             general.DoCommand(aehost::GeneralPlugins::kUndoCommand);
             EXPECT_EQ(s.UndoDetectionSet(true), PF_Err_NONE);
             bool undone = true;
             s.UndoDetectionGet(undone);
             EXPECT_FALSE(undone);
         }},
        {22, "UndoDetectionGet",
         [&](const Suite& s) {
             // With detection set to false, the host still carries out the undo itself, and the
             // get then reports it as undone.
             s.UndoDetectionSet(false);
             EXPECT_FALSE(general.DoCommand(aehost::GeneralPlugins::kUndoCommand))
                 << "the host performs the undo";
             bool undone = false;
             EXPECT_EQ(s.UndoDetectionGet(undone), PF_Err_NONE);
             EXPECT_TRUE(undone);
         }},
        {23, "FlagFramesAsSavedOnFlatten",
         [&](const Suite& s) {
             bool flag = true;
             EXPECT_EQ(s.FlagFramesAsSavedOnFlatten(flag), PF_Err_NONE);
             // The flag starts true, so the false proves the call wrote it. The
             // version-parameterised test below shows that only hosts 13.0 to 13.8 get true.
             EXPECT_FALSE(flag) << "this host offers the save hook";
         }},
        {24, "GetToolPaletteDataStateIndex",
         [&](const Suite& s) {
             // The 99 is a sentinel, so the expected 0 shows the index was written.
             std::uint64_t index = 99;
             EXPECT_EQ(s.GetToolPaletteDataStateIndex(index), PF_Err_NONE);
             EXPECT_EQ(index, 0u);
         }},
        {25, "IsScriptingReady",
         [&](const Suite& s) {
             bool ready = false;
             general.Idle();
             EXPECT_EQ(s.IsScriptingReady(ready), PF_Err_NONE);
             EXPECT_TRUE(ready);
         }},
        {26, "CallPaletteColorPickerOnIdle",
         [&](const Suite& s) {
             general.Idle();
             // Unlike RunScriptOnIdle, this call does not request idle. The script still runs on
             // the next idle that comes anyway.
             EXPECT_EQ(s.CallPaletteColorPickerOnIdle("var pickerRan = 'yes';"), PF_Err_NONE);
             EXPECT_FALSE(general.IdleRequested()) << "the picker does not wake the idle hook";
             general.Idle();
             EXPECT_EQ(Eval("pickerRan"), "yes");
         }},
        {27, "IsToolParamChangeCausedByToolChange",
         [&](const Suite& s) {
             bool caused = true;
             EXPECT_EQ(s.IsToolParamChangeCausedByToolChange(caused), PF_Err_NONE);
             EXPECT_FALSE(caused);
         }},
        {28, "StrokeInProgressGet",
         [&](const Suite& s) {
             s.StrokeInProgressSet(false, nullptr);
             bool inProgress = true;
             // When no stroke is in progress, the painter argument is left as it was, so the 77
             // survives.
             OX_AE_EffectIdentifier painter;
             painter.layerID = 77;
             EXPECT_EQ(s.StrokeInProgressGet(inProgress, painter), PF_Err_NONE);
             EXPECT_FALSE(inProgress);
             EXPECT_EQ(painter.layerID, 77) << "left as it was";
         }},
        {29, "StrokeInProgressSet",
         [&](const Suite& s) {
             OX_AE_EffectIdentifier painter;
             painter.layerID = 5;
             painter.effectIndex = 2;
             EXPECT_EQ(s.StrokeInProgressSet(true, &painter), PF_Err_NONE);
             bool inProgress = false;
             OX_AE_EffectIdentifier seen;
             s.StrokeInProgressGet(inProgress, seen);
             EXPECT_TRUE(inProgress);
             EXPECT_TRUE(seen == painter);
             // Claiming a stroke without naming its painter is refused. The stroke is then cleared
             // so later rows and tests start with none in progress.
             EXPECT_EQ(s.StrokeInProgressSet(true, nullptr), PF_Err_BAD_CALLBACK_PARAM)
                 << "a caller error, refused";
             s.StrokeInProgressSet(false, nullptr);
         }},
    };

    std::set<int> covered;
    for (const SlotRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own handler, so every check starts from a fresh acquisition of the
        // suite from the host's registry.
        TavrinSuiteHandler suite(m_host.Basic());
        ASSERT_TRUE(suite.Held());
        // The suite record is read as an array of function pointers, so the slot number indexes
        // the row's function by position and must not be null.
        const auto* slots = reinterpret_cast<void* const*>(suite.Suite());
        EXPECT_NE(slots[row.slot], nullptr);
        row.check(*suite.Suite());
        covered.insert(row.slot);
    }
    // Thirty distinct slots with 29 as the highest means that every slot from 0 to 29 was covered
    // exactly once.
    EXPECT_EQ(covered.size(), 30u);
    EXPECT_EQ(*covered.rbegin(), 29);
}

TEST_F(SuiteTest, ReportFileImportedRoutesByTheLastExtensionExactly) {
    struct Row {
        const char* path;
        // Kinds 1 to 4 select the stores returned by StoreOf, in the order frame, then kinds 2 and
        // 3, then brush.
        int kind;  // 0: no store takes it
        uint64_t uid;
    };
    const Row rows[] = {
        {"/p/123.tqf", 1, 123},
        {"/p/124.tqp", 2, 124},
        {"/p/125.tqg", 3, 125},
        {"/p/126.tqb", 4, 126},
        {"/p/127.TQF", 0, 127},
        {"/p/128", 0, 128},
        {"a.b/129.tqp", 2, 129},
        {"/p/frame_130.tqf", 1, 130},
        {"/p/131.tqf.bak", 0, 131},
        // Windows paths, as a project saved there reports them.
        {"C:\\Paint\\132.tqf", 1, 132},
        {"D:\\my_frames\\133.tqg", 3, 133},
    };
    TavrinSuiteHandler suite(m_host.Basic());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        suite.Suite()->ReportFileImported(row.path);
        // Every store is checked for every path, so a file routed to the wrong store fails just as
        // a missing one does.
        for (int kind = 1; kind <= 4; ++kind) {
            TavrinEntityData* entity = StoreOf(kind)->FindInStoreByUID(row.uid);
            if (kind != row.kind) {
                EXPECT_EQ(entity, nullptr) << "store " << kind;
                continue;
            }
            ASSERT_NE(entity, nullptr);
            // An imported entity records the path exactly as reported and is kept, so the file is
            // not deleted later.
            EXPECT_EQ(entity->FilePath(), row.path);
            EXPECT_EQ(entity->keepFile, 1);
        }
    }
    // A second report of the same file updates the path of the same entity.
    TavrinEntityData* first = m_frame->FindInStoreByUID(123);
    // The same UID reported under a new folder does not create a second entity. The existing one
    // just takes the new path.
    suite.Suite()->ReportFileImported("/moved/123.tqf");
    EXPECT_EQ(m_frame->FindInStoreByUID(123), first);
    EXPECT_EQ(first->FilePath(), "/moved/123.tqf");
}

// An entity is saved only when both its UID and its kind match. Kind 0, kind 5, the wrong kind for
// 1001 and an unknown UID all change nothing.
TEST_F(SuiteTest, SetFileSavedRoutesByKindAndIgnoresUnknownOnes) {
    TavrinSuiteHandler suite(m_host.Basic());
    std::vector<TavrinEntityData*> entities;
    for (int kind = 1; kind <= 4; ++kind) {
        TavrinEntityData* entity = StoreOf(kind)->NewItem();
        // The identifiers are set by hand to 1001 to 1004, so that each row can name an entity by
        // UID.
        entity->identifier = 1000 + kind;
        entity->keepFile = 0;
        StoreOf(kind)->Add(entity);
        entities.push_back(entity);
    }
    struct Row {
        uint64_t uid;
        A_long kind;
        int savedIndex;  // -1: nothing changes
    };
    // The first four rows must leave every entity unsaved. The last four save entities 1, 0, 3 and
    // 2 in turn.
    const Row rows[] = {{1001, 0, -1}, {1001, 5, -1}, {1001, 2, -1}, {9999, 1, -1},
                        {1002, 2, 1},  {1001, 1, 0},  {1004, 4, 3},  {1003, 3, 2}};
    std::set<int> saved;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "uid " << row.uid << " kind " << row.kind);
        EXPECT_EQ(suite.Suite()->SetFileSaved(row.uid, row.kind), PF_Err_NONE);
        // The set of saved entities accumulates across rows. After each row, all four entities are
        // compared against it, so an unintended save is caught at once.
        if (row.savedIndex >= 0) saved.insert(row.savedIndex);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(entities[i]->keepFile, saved.count(i) ? 1 : 0) << "entity " << i;
    }
}

// Use, storage and release each go through the suite. More than five acquisitions are expected,
// and each must be matched by a release.
TEST_F(SuiteTest, AcquisitionsAreBalanced) {
    TavrinEntityData* entity = m_frame->NewItem();
    TavrinRasterEntityDataAllocateStorage(entity, m_host.Basic(), 24);
    entity->loaded = 1;
    m_frame->Add(entity);
    entity->SetUse(true);
    // Store hands the write to a background thread. The entity stays in use until WaitForStorage
    // returns, and is released only after that.
    entity->Store();
    entity->WaitForStorage();
    entity->SetUse(false);
    EXPECT_EQ(m_frame->FindByUID(entity->identifier), entity);
    const auto counts = m_host.Suites().CountsOf<AEGP_TavrinSuite1>();
    EXPECT_GT(counts.acquired, 5);
    EXPECT_EQ(counts.acquired, counts.released);
}

// Requests queue: a script never replaces one still pending (an alert must reach the user), each result
// goes to its own caller, and the colour picker's scripts wait in their own queue.
TEST_F(SuiteTest, QueuedScriptsAllRunInOrderEachWithItsOwnResult) {
    // All five requests are queued before a single idle. One idle must run them all, in the order
    // they were queued.
    TavrinSuiteHandler suite(m_host.Basic());
    bool firstFinished = false;
    bool secondFinished = false;
    char first[kTavrinScriptBufferSize] = "untouched";
    char second[kTavrinScriptBufferSize] = "untouched";
    suite.Suite()->RunScriptOnIdle("var order = 'a'; 'one'", first, &firstFinished, false);
    suite.Suite()->RunScriptOnIdle("order += 'b'; 'two'", second, &secondFinished, false);
    // A script with no result buffer and no finished flag is still queued and run. The 'c' in the
    // order string checks this.
    suite.Suite()->RunScriptOnIdle("order += 'c';", nullptr, nullptr, false);
    suite.Suite()->CallPaletteColorPickerOnIdle("var pickerOne = 1;");
    suite.Suite()->CallPaletteColorPickerOnIdle("var pickerTwo = 2;");
    m_host.General().Idle();
    EXPECT_TRUE(firstFinished);
    EXPECT_TRUE(secondFinished);
    EXPECT_STREQ(first, "one");
    EXPECT_STREQ(second, "two");
    EXPECT_EQ(Eval("order"), "abc");
    EXPECT_EQ(Eval("pickerOne + pickerTwo"), "3");
}

// The monitor's buffers bound what it takes: a longer script (or none) is refused, and the caller is told
// so instead of waiting for a script that never runs. The longest that fits still runs.
TEST_F(SuiteTest, AScriptThatDoesNotFitIsRefusedAsAnError) {
    // Capacity counts the terminator. A script of exactly capacity characters therefore does not
    // fit, while one of capacity minus 1 does.
    TavrinSuiteHandler suite(m_host.Basic());
    const Suite& s = *suite.Suite();
    struct Case {
        const char* what;
        size_t capacity;
        std::function<PF_Err(const char* script)> queue;
    };
    const Case cases[] = {
        {"queued script", size_t(kTavrinScriptBufferSize),
         [&](const char* script) { return s.RunScriptOnIdle(script, nullptr, nullptr, true); }},
        {"colour-picker script", size_t(kTavrinColorPickerScriptSize),
         [&](const char* script) { return s.CallPaletteColorPickerOnIdle(script); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is reset for each case, so the second case cannot see runs from the first.
        Eval("var ran = 0;");
        // A script of the given length, terminator not counted, that counts its runs.
        const auto script = [](size_t length) {
            std::string text = "ran += 1;";
            // Padding with spaces keeps the text a valid script whatever the length, as long as
            // the capacity exceeds the nine characters of the counting statement.
            text.resize(length, ' ');
            return text;
        };
        EXPECT_EQ(c.queue(script(c.capacity).c_str()), PF_Err_BAD_CALLBACK_PARAM);
        EXPECT_EQ(c.queue(nullptr), PF_Err_BAD_CALLBACK_PARAM);
        m_host.General().Idle();
        // The refused calls must not leave anything behind for idle to run.
        EXPECT_EQ(Eval("ran"), "0") << "nothing queued";
        EXPECT_EQ(c.queue(script(c.capacity - 1).c_str()), PF_Err_NONE);
        m_host.General().Idle();
        EXPECT_EQ(Eval("ran"), "1");
    }
}

// Two write failures in a row: both alerts are shown.
TEST_F(SuiteTest, TwoAlertsQueuedTogetherAreBothShown) {
    TavrinSuiteHandler suite(m_host.Basic());
    // Both scripts are queued before any idle. IdleWhileRequested keeps idling while requests
    // remain, so neither alert is lost.
    suite.Suite()->RunScriptOnIdle("alert('first');", nullptr, nullptr, true);
    suite.Suite()->RunScriptOnIdle("alert('second');", nullptr, nullptr, true);
    m_host.General().IdleWhileRequested();
    EXPECT_EQ(m_host.Alerts(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SuiteTest, AFailingQueuedScriptStillFinishesAndLeavesTheResultAlone) {
    TavrinSuiteHandler suite(m_host.Basic());
    bool finished = false;
    char result[kTavrinScriptBufferSize] = "untouched";
    // A script that fails to run still sets finished, so the caller does not wait for ever. The
    // result buffer keeps its earlier text.
    suite.Suite()->RunScriptOnIdle("this is not a script", result, &finished, true);
    m_host.General().IdleWhileRequested();
    EXPECT_TRUE(finished);
    EXPECT_STREQ(result, "untouched");
}

// Serves a universal-brush folder dialog through the suite and the idle hook; returns what the target got.
std::string ChooseUniversalBrushFolder(aehost::AeHost& host) {
    // The 1 asks for the universal-brush dialog, whose chosen folder is also saved in the
    // preferences, as the next test checks.
    TavrinSuiteHandler suite(host.Basic());
    char target[1024] = {};
    bool finished = false;
    suite.Suite()->SelectFolderDialogOnIdle(target, 1, &finished);
    host.General().IdleWhileRequested();
    EXPECT_TRUE(finished);
    // The target is converted up to its first NUL, so an unchanged zeroed buffer yields an empty
    // string.
    return target;
}

TEST_F(SuiteTest, UniversalBrushFolderIsChosenAndStoredInThePreferences) {
    // The stubs record the prompt and the saved preference, and the dialog returns a path with two
    // backslashes.
    Eval(
        "var Folder = { selectDialog: function (p) { lastPrompt = p; return { fsName: 'C:\\\\a\\\\b' }; } };"
        "var app = { preferences: { savePrefAsString: function (s, k, v) { saved = s + '|' + k + '|' + v; } "
        "} };");
    EXPECT_EQ(ChooseUniversalBrushFolder(m_host), "C:\\a\\b");
    EXPECT_EQ(Eval("saved"), "Daubrix|Universal Brush Path|C:\\a\\b");
    const auto history = m_host.General().Scripts().History();
    // The script history must hold the save call with each backslash doubled, so that the script
    // reproduces the path exactly.
    EXPECT_NE(
        std::find(
            history.begin(), history.end(),
            "app.preferences.savePrefAsString(\"Daubrix\", \"Universal Brush Path\", \"C:\\\\a\\\\b\");"),
        history.end());
    EXPECT_EQ(Eval("lastPrompt"),
              "Please choose the folder where your universal (global) brushes in PNG format are stored.");
}

// A folder name may hold anything a file system allows: quotes, line breaks and backslashes reach the
// stored preference as they are, and never end the script's string early.
TEST_F(SuiteTest, UniversalBrushFolderWithQuotesAndLineBreaksIsStoredWhole) {
    // The folder name holds a double quote, newline, backslash, single quote and carriage return.
    // The stored value must equal the C++ string below, character for character.
    Eval(R"(var Folder = { selectDialog: function (p) { return { fsName: '/brushes/a"b\nc\\d\'e\r' }; } };)"
         "var app = { preferences: { savePrefAsString: function (s, k, v) { saved = v; } } }; saved = "
         "'none';");
    const std::string folder = "/brushes/a\"b\nc\\d'e\r";
    EXPECT_EQ(ChooseUniversalBrushFolder(m_host), folder);
    EXPECT_EQ(Eval("saved"), folder);
}

// A dialog that returns null still sets finished, but the target keeps its earlier contents.
TEST_F(SuiteTest, ACancelledFolderDialogLeavesTheTarget) {
    Eval("var Folder = { selectDialog: function (p) { return null; } };");
    TavrinSuiteHandler suite(m_host.Basic());
    char target[1024] = "/kept";
    bool finished = false;
    suite.Suite()->SelectFolderDialogOnIdle(target, 0, &finished);
    m_host.General().IdleWhileRequested();
    EXPECT_TRUE(finished);
    EXPECT_STREQ(target, "/kept");
}

// Loading registers exactly one menu command, named by a single space and at first disabled.
// UpdateMenus enables it.
TEST_F(SuiteTest, EntryRegistersTheBlankCommandAndKeepsItEnabled) {
    const auto menu = m_host.General().Menu();
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].name, " ");
    EXPECT_EQ(menu[0].menu, 14);
    EXPECT_FALSE(menu[0].enabled);
    EXPECT_EQ(m_host.General().UpdateMenus(), PF_Err_NONE);
    EXPECT_TRUE(m_host.General().Menu()[0].enabled);
}

TEST_F(SuiteTest, IdleHookAsksForTheNextCallWithin100Milliseconds) {
    // The idle hook's return value is the wait, in milliseconds, before the next idle call.
    EXPECT_EQ(m_host.General().Idle(), 100);
}

// --- without the monitor

class NoMonitorTest : public MonitorTest {};

// The monitor is never loaded here, so the suite is not held and every store and entity call must
// simply do nothing. Because Add lists nothing, the store never refers to the stack entity.
TEST_F(NoMonitorTest, EffectCallsDoNothingAndNothingCrashes) {
    TavrinSuiteHandler suite(m_host.Basic());
    EXPECT_FALSE(suite.Held());
    TavrinFrameStore store(m_host.Basic(), nullptr);
    EXPECT_EQ(store.NewItem(), nullptr);
    EXPECT_EQ(store.FindByUID(12345), nullptr);
    TavrinFramePaintData entity(m_host.Basic());
    entity.loaded = 1;
    store.Add(&entity);
    EXPECT_TRUE(store.Entities().empty());
    store.NotifyOfUsage(&entity);
    store.DeleteOthersFromStore(&entity);
    entity.Store();
    entity.Fetch();
    // Without the suite there is nothing to allocate from, so the buffer stays null.
    TavrinRasterEntityDataAllocateStorage(&entity, m_host.Basic(), 40);
    EXPECT_EQ(entity.Buffer(), nullptr);
    EXPECT_EQ(entity.stored, 0);
    // Even the failed acquisitions must leave the acquire and release counts equal.
    const auto counts = m_host.Suites().CountsOf<AEGP_TavrinSuite1>();
    EXPECT_EQ(counts.acquired, counts.released);
}

// --- the save hook depends on the host version

struct VersionRow {
    A_long major;
    A_long minor;
    bool flagOnFlatten;
};

class SaveHookVersionTest : public MonitorTest, public testing::WithParamInterface<VersionRow> {};

// Only hosts 13.0 to 13.8 have the flag set. Earlier, later and 13.9-and-up hosts are expected to
// offer the save hook.
TEST_P(SaveHookVersionTest, FlagFramesOnFlattenOnlyWithoutTheSaveHook) {
    m_host.General().SetVersion(GetParam().major, GetParam().minor);
    ASSERT_EQ(LoadMonitor(), PF_Err_NONE);
    TavrinSuiteHandler suite(m_host.Basic());
    // The flag starts as the opposite of the expected value, so the check holds only if the call
    // writes it.
    bool flag = !GetParam().flagOnFlatten;
    suite.Suite()->FlagFramesAsSavedOnFlatten(flag);
    EXPECT_EQ(flag, GetParam().flagOnFlatten);
}

INSTANTIATE_TEST_SUITE_P(HostVersions, SaveHookVersionTest,
                         testing::Values(VersionRow{13, 0, true}, VersionRow{13, 8, true},
                                         VersionRow{13, 9, false}, VersionRow{13, 28, false},
                                         VersionRow{12, 2, false}, VersionRow{14, 0, false}));

// With the register suite withdrawn, loading reports BAD_CALLBACK_PARAM. It is restored before
// FetchStores, and the stores still exist after the failed load.
TEST_F(MonitorTest, AMissingRegisterSuiteIsReportedAndTheStoresStillExist) {
    m_host.Suites().Withdraw<AEGP_RegisterSuite5>();
    EXPECT_EQ(LoadMonitor(), PF_Err_BAD_CALLBACK_PARAM);
    m_host.Suites().Restore<AEGP_RegisterSuite5>();
    FetchStores();
    EXPECT_NE(m_frame, nullptr);
    EXPECT_NE(m_brush, nullptr);
}

}  // namespace
}  // namespace monitortest
