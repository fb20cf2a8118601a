// The exporter's plug-ins in the host: registration, the buffer list's buttons, the command, the tag's
// parameters and the mapping update.
#include <algorithm>
#include <limits>

#include "C4dHostTest.h"

namespace c4dhost {
namespace {

// The registration IDs of the exporter's scene hook, tag, video post and command. The tests look
// up registrations, nodes, descriptions and icons by these values, and the command is run by its
// ID.
constexpr Int32 kHook = 1037021, kTag = 1036642, kVideoPost = 1036641, kCommand = 1036947;

// Returns a copy of the buffer list held in the scene hook's parameter 1002. Because it is a copy,
// a test can change `selected` and write the list back with SetData before it presses a button.
// The document must hold the hook, and 1002 must hold a list view, because each step of the chain
// is dereferenced directly.
ListViewData BufferList(BaseDocument* doc) {
    return *doc->FindSceneHook(kHook)->GetData().GetData(1002).GetListView();
}

// Imitates a click on a description button by sending MSG_DESCRIPTION_COMMAND with the button's ID
// to the node. It returns the node's answer to that message. Several tests check this answer: a
// rename that is taken answers false, while a refused or cancelled rename answers true.
bool Press(BaseList2D* node, Int32 button) {
    DescriptionCommand command{button};
    return node->Message(MSG_DESCRIPTION_COMMAND, &command);
}

// A fresh host loads the exporter with no error and prints exactly five console lines: a rule of
// 47 dashes, the banner with its revision, an unchecked line, the success line and the same rule
// again. All four IDs must then be registered, and the command must carry its menu name.
TEST(ExporterRegistration, PrintsTheBannerAndRegistersFourPlugins) {
    C4dHost host;
    ASSERT_EQ(host.LoadPlugin(ExporterPath()), "");
    const auto& lines = host.Console();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(47, '-'));
    EXPECT_EQ(lines[1], "Vendrel Daubrix. Revision: v1.2-rc3");
    EXPECT_EQ(lines[3], "Registered successfully.");
    EXPECT_EQ(lines[4], lines[0]);
    for (Int32 id : {kVideoPost, kTag, kCommand, kHook}) EXPECT_TRUE(host.FindRegistration(id)) << id;
    EXPECT_EQ(host.FindRegistration(kCommand)->name, "Daubrix Glimmet Passes");
}

// The host refuses only the tag's registration. Loading still returns no error, the console names
// the tag's registration as failed and lacks the success line, and the command and scene hook are
// registered anyway.
TEST(ExporterRegistration, ARefusedTagStillRegistersTheRest) {
    C4dHost host;
    host.RefuseRegistration(kTag);
    ASSERT_EQ(host.LoadPlugin(ExporterPath()), "");
    const auto& lines = host.Console();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Daubrix: dbk::RegisterDbkTag failed."), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Registered successfully."), lines.end());
    EXPECT_TRUE(host.FindRegistration(kCommand));
    EXPECT_TRUE(host.FindRegistration(kHook));
}

// Each plug-in's description carries every parameter its node keeps, with its data type, and the per-buffer
// switches land in their groups.
TEST_F(C4dHostTest, EachDescriptionCarriesItsParameterIds) {
    // One expected description element: the parameter ID and the DTYPE value its DESC_DATATYPE
    // must hold.
    struct Expected {
        Int32 id, type;
    };
    // The video post's parameters. The per-buffer switch of buffer 0 is 10000.
    const Expected videoPost[] = {
        {1000, DTYPE_BOOL},    {1001, DTYPE_BOOL},   {1002, DTYPE_BOOL},    {1003, DTYPE_BOOL},
        {1006, DTYPE_STRING},  {1018, DTYPE_BOOL},   {1031, DTYPE_REAL},    {1029, DTYPE_GROUP},
        {1005, DTYPE_BUTTON},  {1007, DTYPE_BUTTON}, {1008, DTYPE_BUTTON},  {1009, DTYPE_BUTTON},
        {1010, DTYPE_BUTTON},  {1016, DTYPE_BUTTON}, {1017, DTYPE_BUTTON},  {1026, DTYPE_BUTTON},
        {1028, DTYPE_BUTTON},  {1030, DTYPE_BUTTON}, {20007, DTYPE_BUTTON}, {20011, DTYPE_BUTTON},
        {20014, DTYPE_BUTTON}, {10000, DTYPE_BOOL}};
    // The tag's parameters. The per-buffer switch of buffer 0 is 20000.
    const Expected tag[] = {{1000, DTYPE_LONG},         {1002, DTYPE_COLOR}, {1006, DTYPE_BUTTON},
                            {1007, DTYPE_SUBCONTAINER}, {1008, DTYPE_BOOL},  {1009, DTYPE_LONG},
                            {1018, DTYPE_STRING},       {1019, DTYPE_LONG},  {1020, DTYPE_SUBCONTAINER},
                            {1022, DTYPE_GROUP},        {10000, DTYPE_BOOL}, {20000, DTYPE_BOOL}};
    const Expected hook[] = {{1001, DTYPE_STRING},
                             {1002, DTYPE_LISTVIEW},
                             {1003, DTYPE_BUTTON},
                             {1004, DTYPE_BUTTON},
                             {1005, DTYPE_BUTTON}};
    // Running the command adds the video post to the active render data, so the lookup of the
    // video post further down finds one to check.
    BaseDocument* doc = m_host.NewDocument();
    ASSERT_TRUE(m_host.RunCommand(kCommand));
    BaseObject* card = doc->InsertObject(std::make_unique<BaseObject>(Oplane));
    BaseTag* newTag = card->InsertTag(BaseTag::Alloc(kTag));
    newTag->GetDataInstance()->SetInt32(1019, 3);  // shows the range text, which ID modes 1 and 2 hide
    // For each expected ID, the node's description must hold the element, with a matching data
    // type and a non-empty name. An ASSERT inside this lambda returns only from the lambda, so a
    // failure on one node still lets the checks of the next node run.
    auto check = [](BaseList2D* node, const auto& expected) {
        Description description;
        ASSERT_TRUE(node->GetDescription(description)) << node->GetType();
        for (const Expected& e : expected) {
            const BaseContainer* element = description.GetParameterI(e.id);
            ASSERT_TRUE(element) << node->GetType() << ": " << e.id;
            EXPECT_EQ(element->GetInt32(DESC_DATATYPE), e.type) << node->GetType() << ": " << e.id;
            EXPECT_FALSE(element->GetString(DESC_NAME).empty()) << node->GetType() << ": " << e.id;
        }
    };
    check(doc->GetActiveRenderData()->FindVideoPost(kVideoPost), videoPost);
    check(newTag, tag);
    check(doc->FindSceneHook(kHook), hook);
    Description tagDescription;
    newTag->GetDescription(tagDescription);
    // The tag's switch for buffer 0 must sit inside its group 1022.
    EXPECT_EQ(tagDescription.GetParameterI(20000)->GetInt32(DESC_PARENTGROUP), 1022);
    // The tag and the command show the plug-in's own icon.
    for (Int32 id : {kTag, kCommand}) {
        // The host decodes each registered icon. An empty `error` and a 32 by 32 size mean the
        // image was read.
        const DecodedRgb<unsigned char>* icon = m_host.Icon(id);
        ASSERT_TRUE(icon) << id;
        EXPECT_EQ(icon->error, "") << id;
        EXPECT_EQ(icon->width, 32);
        EXPECT_EQ(icon->height, 32);
    }
    // The video post and the scene hook are registered with no icon.
    EXPECT_FALSE(m_host.Icon(kVideoPost));
    EXPECT_FALSE(m_host.Icon(kHook));
}

// The host may call a tag's description hooks with no node (while it makes or frees one): the tag answers
// false for its description and for each kind of parameter, and reads no data.
TEST_F(C4dHostTest, TagDescriptionHooksWithoutANodeAnswerFalse) {
    // A tag placed on a plane gives the host a real node whose hooks it can call without that
    // node.
    BaseDocument* doc = m_host.NewDocument();
    BaseObject* card = doc->InsertObject(std::make_unique<BaseObject>(Oplane));
    BaseTag* tag = card->InsertTag(BaseTag::Alloc(kTag));
    ASSERT_TRUE(tag);
    // One ID of each kind the tag keeps: 1000 is a long, 20000 is a per-buffer switch and 1008 is
    // a bool. Both the description hook and the enabling hook must answer false for each.
    for (Int32 id : {1000, 20000, 1008}) {
        const C4dHost::NodelessAnswers answers = m_host.AskDescriptionHooksWithoutNode(*tag, id);
        EXPECT_FALSE(answers.description) << id;
        EXPECT_FALSE(answers.enabling) << id;
    }
}

TEST_F(C4dHostTest, BufferListAddsRenamesAndRemoves) {
    BaseDocument* doc = m_host.NewDocument();
    BaseSceneHook* hook = doc->FindSceneHook(kHook);
    ASSERT_TRUE(hook);
    // A new document's list holds only buffer 0, named "Default".
    ListViewData list = BufferList(doc);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].name, "Default");
    // QueueRename supplies the text the next name prompt answers with. Button 1003 adds a buffer
    // under that name, and a taken add answers false.
    m_host.QueueRename("Front Layer");
    EXPECT_FALSE(Press(hook, 1003));
    m_host.QueueRename("Back");
    Press(hook, 1003);
    list = BufferList(doc);
    ASSERT_EQ(list.entries.size(), 3u);
    // New buffers get the IDs 1 and 2, in the order they were added.
    EXPECT_EQ(list.entries[1].id, 1);
    EXPECT_EQ(list.entries[2].id, 2);
    // Buffer 0 can neither be renamed nor removed.
    list.selected = 0;
    hook->GetDataInstance()->SetData(1002, GeData(list));
    // Button 1005 removes the selected buffer. For buffer 0 it answers true and leaves all three
    // entries in place.
    EXPECT_TRUE(Press(hook, 1005));
    EXPECT_EQ(BufferList(doc).entries.size(), 3u);
    // Removing the selected last entry selects the one before; the next add takes the freed ID again.
    list.selected = 2;
    hook->GetDataInstance()->SetData(1002, GeData(list));
    Press(hook, 1005);
    // With entry 2 of 3 removed, the selection moves back to index 1.
    EXPECT_EQ(BufferList(doc).selected, 1);
    m_host.QueueRename("Side");
    Press(hook, 1003);
    // The new "Side" buffer takes ID 2 again, so the lowest freed ID is handed out before any
    // higher one.
    EXPECT_EQ(BufferList(doc).entries.back().id, 2);
    m_host.QueueRename("Front");
    // Button 1004 renames the selected entry, which is index 1 after the removal.
    Press(hook, 1004);
    EXPECT_EQ(BufferList(doc).entries[1].name, "Front");
    // Five undo groups: two adds, one removal, one add and one rename. The refused removal of
    // buffer 0 added none.
    EXPECT_EQ(doc->UndoGroupCount(), 5);
    // Each change is one undo step: the rename, then the add.
    ASSERT_TRUE(doc->DoUndo());
    EXPECT_EQ(BufferList(doc).entries[1].name, "Front Layer");
    // The second undo takes out the "Side" add, which leaves "Default" and "Front Layer".
    ASSERT_TRUE(doc->DoUndo());
    EXPECT_EQ(BufferList(doc).entries.size(), 2u);
}

// An underscore is allowed, so "Front_Layer" is added. The dot and the slash break the naming
// rule, and the repeated "Front_Layer" clashes with an existing name. Each of the three refusals
// answers true and shows one message.
TEST_F(C4dHostTest, BufferNamesThatBreakTheRuleOrClashAreRefused) {
    BaseDocument* doc = m_host.NewDocument();
    BaseSceneHook* hook = doc->FindSceneHook(kHook);
    m_host.QueueRename("Front_Layer");
    Press(hook, 1003);
    for (const char* refused : {"Front.Layer", "Front/Layer", "Front_Layer"}) {
        m_host.QueueRename(refused);
        EXPECT_TRUE(Press(hook, 1003)) << refused;
    }
    // Only "Default" and "Front_Layer" remain.
    EXPECT_EQ(BufferList(doc).entries.size(), 2u);
    ASSERT_EQ(m_host.Messages().size(), 3u);
    // The first message begins with the rule's text.
    EXPECT_EQ(m_host.Messages()[0].rfind("A buffer name may hold only", 0), 0u);
    // Cancelling changes nothing and shows nothing.
    EXPECT_TRUE(Press(hook, 1003));
    EXPECT_EQ(m_host.Messages().size(), 3u);
}

// Adding a buffer must reach nodes that already exist. The tag's description dirty count rises,
// the tag gains switch 20001 named after the buffer plus " Matte", and the video post gains switch
// 10001, which is on. Buffer 0's switches are 20000 and 10000, so buffer 1 takes the next ID in
// each.
TEST_F(C4dHostTest, BufferListChangesRebuildTheSwitchesOfTagsAndVideoPost) {
    const LoadedScene scene = Load(R"({"width": 4, "height": 4, "camera": {},
      "objects": [{"name": "Card", "type": "plane", "tag": {}}]})");
    BaseTag* tag = scene.doc->SearchObject("Card")->GetTag(kTag);
    BaseVideoPost* vp = scene.doc->GetActiveRenderData()->FindVideoPost(kVideoPost);
    const Int32 before = tag->GetDirty(DIRTYFLAGS_DESCRIPTION);
    m_host.QueueRename("Extra");
    Press(scene.doc->FindSceneHook(kHook), 1003);
    EXPECT_GT(tag->GetDirty(DIRTYFLAGS_DESCRIPTION), before);
    Description tagDescription, vpDescription;
    ASSERT_TRUE(tag->GetDescription(tagDescription));
    ASSERT_TRUE(vp->GetDescription(vpDescription));
    ASSERT_TRUE(tagDescription.GetParameterI(20001));
    EXPECT_EQ(tagDescription.GetParameterI(20001)->GetString(DESC_NAME), "Extra Matte");
    ASSERT_TRUE(vpDescription.GetParameterI(10001));
    GeData on;
    vp->GetParameter(10001, on);
    EXPECT_TRUE(on.GetBool());
}

// The command run twice leaves one video post of this type and one multipass entry, whose 1000
// holds 12. It also sets the multipass enable flag, the save format and the depth on the render
// data, and turns on 1000, 1002 and 1003 of the video post, with 1031 at 2.0.
TEST_F(C4dHostTest, TheCommandAddsOneVideoPostAndPreparesMultipassOutput) {
    BaseDocument* doc = m_host.NewDocument();
    ASSERT_TRUE(m_host.RunCommand(kCommand));
    ASSERT_TRUE(m_host.RunCommand(kCommand));
    RenderData* rd = doc->GetActiveRenderData();
    EXPECT_EQ(std::count_if(rd->VideoPosts().begin(), rd->VideoPosts().end(),
                            [](const auto& vp) { return vp->GetType() == kVideoPost; }),
              1);
    EXPECT_EQ(rd->Multipasses().size(), 1u);
    EXPECT_EQ(rd->Multipasses()[0]->GetData().GetInt32(1000), 12);
    EXPECT_TRUE(rd->GetData().GetBool(RDATA_MULTIPASS_ENABLE));
    EXPECT_EQ(rd->GetData().GetInt32(RDATA_MULTIPASS_SAVEFORMAT), 1016606);
    EXPECT_EQ(rd->GetData().GetInt32(RDATA_MULTIPASS_SAVEDEPTH), 2);
    const BaseContainer& vp = rd->FindVideoPost(kVideoPost)->GetData();
    EXPECT_TRUE(vp.GetBool(1002) && vp.GetBool(1003) && vp.GetBool(1000));
    EXPECT_EQ(vp.GetFloat(1031), 2.0);
}

// Button 1008 makes a child render setting named "Daubrix Passes Only", with 1000 off, and makes
// it the active one.
TEST_F(C4dHostTest, PassOnlyRenderSettingIsMadeOnceAndReused) {
    BaseDocument* doc = m_host.NewDocument();
    m_host.RunCommand(kCommand);
    RenderData* main = doc->GetActiveRenderData();
    Press(main->FindVideoPost(kVideoPost), 1008);
    RenderData* passOnly = doc->GetActiveRenderData();
    ASSERT_NE(passOnly, main);
    EXPECT_EQ(passOnly->GetName(), "Daubrix Passes Only");
    EXPECT_FALSE(passOnly->FindVideoPost(kVideoPost)->GetData().GetBool(1000));
    // Pressing 1008 again on the main setting, and once on the pass-only setting, reuses that
    // child. The main setting keeps one child, and the pass-only setting gets none.
    Press(main->FindVideoPost(kVideoPost), 1008);
    Press(passOnly->FindVideoPost(kVideoPost), 1008);
    EXPECT_EQ(main->Children().size(), 1u);
    EXPECT_TRUE(passOnly->Children().empty());
}

// A host that cannot copy the render setting (out of memory): the pass-only button stops without a change.
TEST_F(C4dHostTest, PassOnlyButtonChangesNothingWhenTheSettingCannotBeCopied) {
    // Bit 8 is set on the main setting so the test can check afterwards that its bits were left
    // alone. RefuseNodes makes the host fail to allocate render data, so the copy the button needs
    // cannot be made.
    BaseDocument* doc = m_host.NewDocument();
    m_host.RunCommand(kCommand);
    RenderData* main = doc->GetActiveRenderData();
    main->SetBit(8);
    m_host.RefuseNodes(Trenderdata);
    Press(main->FindVideoPost(kVideoPost), 1008);
    // After the refused copy: no child, the same active setting, bit 8 still set and bit 16 still
    // clear.
    EXPECT_TRUE(main->Children().empty());
    EXPECT_EQ(doc->GetActiveRenderData(), main);
    EXPECT_TRUE(main->GetBit(8));
    EXPECT_FALSE(main->GetBit(16));
}

// Writing one of the colour ID and the colour updates the other. For 0x010203 the low byte 0x03
// goes to x and the high byte 0x01 goes to z.
TEST_F(C4dHostTest, TagColourIdAndColourStayInStep) {
    const LoadedScene scene = Load(R"({"width": 4, "height": 4, "camera": {},
      "objects": [{"name": "Card", "type": "plane", "tag": {}}]})");
    BaseTag* tag = scene.doc->SearchObject("Card")->GetTag(kTag);
    tag->SetParameter(1000, GeData(Int32(0x010203)));
    const Vector c = tag->GetData().GetVector(1002);
    EXPECT_DOUBLE_EQ(c.x, 3 / 255.0);
    EXPECT_DOUBLE_EQ(c.z, 1 / 255.0);
    // Components are clamped before packing. x = 1.2 becomes 0xff in the low byte, y = -0.5
    // becomes 0x00, and z = 0.5 gives 127.5, stored as 0x7f in the high byte. The result is
    // 0x7f00ff.
    tag->SetParameter(1002, GeData(Vector(1.2, -0.5, 0.5)));
    EXPECT_EQ(tag->GetData().GetInt32(1000), 0x7f00ff);
    EXPECT_EQ(tag->GetData().GetInt32(1009), 2);  // a new tag maps by position
    EXPECT_EQ(tag->GetData().GetInt32(1019), 1);
}

// The test stores the data of an older tag. 1019 is 0, and the ranges are the pairs (1,3), (9,8)
// and (20,20), where the second pair is invalid because it starts after it ends. Calling Read with
// 1 as its level must then convert this data.
TEST_F(C4dHostTest, OldTagsAreReadIntoTodaysParameters) {
    const LoadedScene scene = Load(R"({"width": 4, "height": 4, "camera": {},
      "objects": [{"name": "Card", "type": "plane", "tag": {}}]})");
    BaseTag* tag = scene.doc->SearchObject("Card")->GetTag(kTag);
    BaseContainer* data = tag->GetDataInstance();
    data->SetInt32(1019, 0);
    BaseContainer ranges;
    for (Int32 v : {1, 3, 9, 8, 20, 20}) ranges.SetInt32(ranges.GetCount(), v);
    data->SetContainer(1020, ranges);
    tag->GetNodeData()->Read(tag, 1);
    // The conversion turns on buffer 0's switch and sets 1019 to 1. It keeps only [1, 3], and the
    // text parameter 1018 is derived from what is kept.
    EXPECT_TRUE(data->GetBool(20000));
    EXPECT_EQ(data->GetInt32(1019), 1);
    EXPECT_EQ(data->GetContainer(1020).GetCount(), 2);  // [1, 3]; the ranges from the invalid one on are gone
    GeData text;
    tag->GetParameter(1018, text);
    EXPECT_EQ(text.GetString(), "1 - 3; ");
}

// Frames 0 to 10 give 11 frames. A and B carry no tag. C's automatic tag starts with colour ID 0,
// which the update must replace.
constexpr char kThreePlanes[] = R"({"width": 8, "height": 8, "frames": [0, 10], "camera": {},
  "objects": [{"name": "A", "type": "plane"}, {"name": "B", "type": "plane"},
              {"name": "C", "type": "plane", "tag": {"id_mode": "automatic", "color_id": 0}}]})";

// The colour ID (1000) of the named object's exporter tag. The object and its tag must both exist.
Int32 IdOf(BaseDocument* doc, const char* name) {
    return doc->SearchObject(name)->GetTag(kTag)->GetData().GetInt32(1000);
}

// With objects in the scene, the command runs the mapping update. It tags the untagged A and B and
// hands out IDs 1, 2 and 3 in object order. It logs 11 evaluated frames, writes the covered range
// to the hook's 1001 text, and puts the document time back at 0.
TEST_F(C4dHostTest, MappingUpdateTagsEveryObjectAndHandsOutIdsInOrder) {
    const LoadedScene scene = Load(kThreePlanes);
    m_host.RunCommand(kCommand);
    EXPECT_EQ(IdOf(scene.doc, "A"), 1);
    EXPECT_EQ(IdOf(scene.doc, "B"), 2);
    EXPECT_EQ(IdOf(scene.doc, "C"), 3);
    EXPECT_EQ(m_host.Console().back().rfind("[Daubrix]: Glimmeted 11 frames in ", 0), 0u);
    EXPECT_EQ(scene.doc->FindSceneHook(kHook)->GetData().GetString(1001), "1 - 3; ");
    EXPECT_EQ(scene.doc->GetTime().Get(), 0.0);
}

// Two automatic tags share ID 4. The first one keeps 4, and the second gets the lowest free ID, 1.
TEST_F(C4dHostTest, MappingUpdateGivesCopiedIdsNewOnes) {
    const LoadedScene scene = Load(R"({"width": 8, "height": 8, "camera": {},
      "objects": [{"name": "A", "type": "plane", "tag": {"id_mode": "automatic", "color_id": 4}},
                  {"name": "B", "type": "plane", "tag": {"id_mode": "automatic", "color_id": 4}}]})");
    m_host.RunCommand(kCommand);
    EXPECT_EQ(IdOf(scene.doc, "A"), 4);
    EXPECT_EQ(IdOf(scene.doc, "B"), 1);
}

// With escape held, the update stops before it changes the scene. A stays untagged, the console
// ends with the break line, and the time is 0 again.
TEST_F(C4dHostTest, MappingUpdateStopsOnEscapeAndChangesNothing) {
    const LoadedScene scene = Load(kThreePlanes);
    m_host.SetEscapeHeld(true);
    m_host.RunCommand(kCommand);
    EXPECT_EQ(scene.doc->SearchObject("A")->GetTag(kTag), nullptr);
    EXPECT_EQ(m_host.Console().back().rfind("[Daubrix]: User Break after ", 0), 0u);
    EXPECT_EQ(scene.doc->GetTime().Get(), 0.0);
}

// Ranges stored in a scene may cover every ID up to the largest Int32: a new tag then gets no ID (0)
// rather than a negative one, and a dynamic object's tag already covers more IDs than it can need.
TEST_F(C4dHostTest, MappingUpdateCopesWithRangesThatTakeEveryId) {
    const LoadedScene scene = Load(R"({"width": 8, "height": 8, "camera": {},
      "objects": [{"name": "Full", "type": "plane", "tag": {"id_mode": "per-object"}},
                  {"name": "Copy", "type": "instance", "link": "Full", "tag": {"id_mode": "per-object"}},
                  {"name": "New", "type": "plane"}]})");
    // One range from 0 to the largest Int32, given to both per-object tags.
    BaseContainer ranges;
    for (Int32 v : {0, std::numeric_limits<Int32>::max()}) ranges.SetInt32(ranges.GetCount(), v);
    for (const char* name : {"Full", "Copy"})
        scene.doc->SearchObject(name)->GetTag(kTag)->GetDataInstance()->SetContainer(1020, ranges);
    m_host.RunCommand(kCommand);
    // The new plane's tag gets 0 because no ID is left. The instance's stored ranges stay as the
    // one full pair, and the hook text shows that single range.
    EXPECT_EQ(IdOf(scene.doc, "New"), 0);
    const BaseContainer stored = scene.doc->SearchObject("Copy")->GetTag(kTag)->GetData().GetContainer(1020);
    EXPECT_EQ(stored.GetCount(), 2);
    EXPECT_EQ(stored.GetInt32(1), std::numeric_limits<Int32>::max());
    EXPECT_EQ(scene.doc->FindSceneHook(kHook)->GetData().GetString(1001), "0 - 2147483647; ");
}

// An automatic tag that shares its ID with a manual tag, or with a tag on an object that is not exported
// (a null without geometry), takes a new ID; the other tags keep theirs.
TEST_F(C4dHostTest, MappingUpdateCountsEveryTagsIdAsTaken) {
    // Manual keeps 4 and Group keeps 5, even though Group is not exported. A clashes with Manual
    // and B clashes with Group, so they take the free IDs 1 and 2 in order.
    const LoadedScene scene = Load(R"({"width": 8, "height": 8, "camera": {},
      "objects": [{"name": "Manual", "type": "plane", "tag": {"id_mode": "manual", "color_id": 4}},
                  {"name": "Group", "type": "null", "tag": {"id_mode": "automatic", "color_id": 5}},
                  {"name": "A", "type": "plane", "tag": {"id_mode": "automatic", "color_id": 4}},
                  {"name": "B", "type": "plane", "tag": {"id_mode": "automatic", "color_id": 5}}]})");
    m_host.RunCommand(kCommand);
    EXPECT_EQ(IdOf(scene.doc, "Manual"), 4);
    EXPECT_EQ(IdOf(scene.doc, "Group"), 5);
    EXPECT_EQ(IdOf(scene.doc, "A"), 1);
    EXPECT_EQ(IdOf(scene.doc, "B"), 2);
}

// A mesh whose points move only on the document's last frame: the update must evaluate that frame. At
// these rates the last frame's time in seconds, times the rate, falls just below the frame number.
TEST_F(C4dHostTest, MappingUpdateEvaluatesEveryFrameAtOddRates) {
    // Each case pairs a frame rate with a last frame number. At that rate, the last frame's time
    // in seconds times the rate falls just below that number.
    struct Case {
        int fps, last;
    };
    for (const Case c : {Case{25, 29}, Case{23, 13}, Case{7, 61}, Case{29, 31}, Case{50, 57}, Case{24, 47}}) {
        const std::string quad = "[[0,0,0],[1,0,0],[1,1,0],[0,1,0]]";
        // A quad mesh with point keys on the second-to-last frame and on the last frame. Only the
        // last key moves point 1, from x = 1 to x = 2. The mesh therefore counts as moving only if
        // the last frame is evaluated.
        const std::string text =
            R"({"width": 4, "height": 4, "camera": {}, "fps": )" + std::to_string(c.fps) +
            R"(, "frames": [0, )" + std::to_string(c.last) + R"(],
          "objects": [{"name": "M", "type": "mesh", "points": )" +
            quad + R"(, "polygons": [[0, 1, 2, 3]],
            "point_keys": [{"frame": )" +
            std::to_string(c.last - 1) + R"(, "points": )" + quad + R"(},
                           {"frame": )" +
            std::to_string(c.last) + R"(, "points": [[0,0,0],[2,0,0],[1,1,0],[0,1,0]]}]}]})";
        const LoadedScene scene = Load(text);
        m_host.RunCommand(kCommand);
        // Frames 0 to last count last + 1 frames.
        const std::string frames = "[Daubrix]: Glimmeted " + std::to_string(c.last + 1) + " frames in ";
        EXPECT_EQ(m_host.Console().back().rfind(frames, 0), 0u)
            << c.fps << " fps: " << m_host.Console().back();
        // 1009 must be 0, the value a moving mesh gets. The still plane in the growing-sphere test
        // below gets 2.
        EXPECT_EQ(scene.doc->SearchObject("M")->GetTag(kTag)->GetData().GetInt32(1009), 0) << c.fps << " fps";
    }
}

// Buttons 1009 and 1010 set and clear the node bits 72 and 63 of every tag; which tags are selected
// stays as it was.
TEST_F(C4dHostTest, TagBitButtonsTouchOnlyTheirTwoNodeBits) {
    // Tag A is selected (BIT_ACTIVE) and C is not, so the test can show the buttons change no
    // ordinary bits.
    const LoadedScene scene = Load(R"({"width": 4, "height": 4, "camera": {},
      "objects": [{"name": "A", "type": "plane", "tag": {}}, {"name": "C", "type": "plane", "tag": {}}]})");
    m_host.RunCommand(kCommand);
    BaseVideoPost* vp = scene.doc->GetActiveRenderData()->FindVideoPost(kVideoPost);
    BaseTag* a = scene.doc->SearchObject("A")->GetTag(kTag);
    BaseTag* c = scene.doc->SearchObject("C")->GetTag(kTag);
    a->SetBit(BIT_ACTIVE);
    // Button 1009 sets node bits 72 and 63 on both tags. GetAllBits stays unchanged on both.
    Press(vp, 1009);
    for (BaseTag* tag : {a, c}) EXPECT_TRUE(tag->GetNBit(72) && tag->GetNBit(63));
    EXPECT_EQ(a->GetAllBits(), BIT_ACTIVE);
    EXPECT_EQ(c->GetAllBits(), 0);
    // Button 1010 clears the tags' node bits. GetAllNBits is checked empty, so no other node bit
    // may be left set.
    Press(vp, 1010);
    for (BaseTag* tag : {a, c}) EXPECT_TRUE(tag->GetAllNBits().empty());
    EXPECT_EQ(a->GetAllBits(), BIT_ACTIVE);
    EXPECT_EQ(c->GetAllBits(), 0);
    // Undoing button 1010 brings both node bits back on C.
    ASSERT_TRUE(scene.doc->DoUndo());
    EXPECT_TRUE(c->GetNBit(72) && c->GetNBit(63));
}

// A sphere that grows: its points move while their centre stays, and each evaluation makes a new cache.
constexpr char kGrowingSphere[] = R"({"width": 8, "height": 8, "frames": [0, 2], "camera": {},
  "objects": [{"name": "M", "type": "sphere", "segments": 8,
    "keys": [{"frame": 0, "radius": 50}, {"frame": 2, "radius": 80}]},
    {"name": "Still", "type": "plane"}]})";

TEST_F(C4dHostTest, MappingUpdateFindsObjectsWhosePointsMove) {
    const LoadedScene scene = Load(kGrowingSphere);
    m_host.RunCommand(kCommand);
    EXPECT_EQ(scene.doc->SearchObject("M")->GetTag(kTag)->GetData().GetInt32(1009), 0);
    EXPECT_EQ(scene.doc->SearchObject("Still")->GetTag(kTag)->GetData().GetInt32(1009), 2);
}

}  // namespace
}  // namespace c4dhost

namespace c4dhost {
namespace {

// The ranges (1,3) and (10,10) yield the IDs 1, 2, 3 and 10 for the first four children. The fifth
// child finds none left and gets 0xffff. Each ID is written into the child's parameter 1036884
// when the render starts.
TEST_F(C4dHostTest, PerObjectIdsComeFromTheTagsRangesAtRenderStart) {
    const LoadedScene scene = Load(R"({"width": 4, "height": 4, "camera": {},
      "objects": [{"name": "Group", "type": "null", "tag": {"id_mode": "per-object"}, "children": [
        {"name": "P1", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "polygons": [[0,1,2]]},
        {"name": "P2", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "polygons": [[0,1,2]]},
        {"name": "P3", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "polygons": [[0,1,2]]},
        {"name": "P4", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "polygons": [[0,1,2]]},
        {"name": "P5", "type": "mesh", "points": [[0,0,0],[1,0,0],[0,1,0]], "polygons": [[0,1,2]]}]}]})");
    BaseTag* tag = scene.doc->SearchObject("Group")->GetTag(kTag);
    BaseContainer ranges;
    for (Int32 v : {1, 3, 10, 10}) ranges.SetInt32(ranges.GetCount(), v);
    tag->GetDataInstance()->SetContainer(1020, ranges);
    Render(scene);
    const Int32 expected[] = {1, 2, 3, 10, 0xffff};
    for (int i = 0; i < 5; ++i) {
        // Builds the child names "P1" to "P5".
        const std::string name = std::string(1, 'P') + std::to_string(i + 1);
        EXPECT_EQ(scene.doc->SearchObject(name)->GetData().GetInt32(1036884), expected[i]) << name;
    }
}

// A parallel camera one unit wide faces a card two units wide, so pixel (1, 1) lands on the card.
// A per-object tag with no ranges must write yellow (255, 255, 0) into buffer 0's ID pass.
TEST_F(C4dHostTest, PerObjectTagWithoutIdsShowsYellow) {
    const LoadedScene scene = Load(R"({"width": 4, "height": 4,
      "camera": {"projection": "parallel", "position": [0, 0, -10], "view_width": 1},
      "objects": [{"name": "Card", "type": "plane", "width": 2, "height": 2, "tag": {"id_mode": "per-object"}}]})");
    const FrameResult frame = Render(scene);
    const unsigned char* id = IdAt(*frame.Find("Glimmet ID Default"), 1, 1);
    EXPECT_EQ(id[0], 255);
    EXPECT_EQ(id[1], 255);
    EXPECT_EQ(id[2], 0);
}

}  // namespace
}  // namespace c4dhost

namespace c4dhost {
namespace {

// A view that records what is drawn into it.
class RecordingView : public BaseDraw {
  public:
    // Answers only the object pass, so the tag draws its object-pass content into the view.
    Int32 GetDrawPass() const override { return DRAWPASS_OBJECT; }
    // Keeps the last matrix so that DrawHandle can turn local points into world positions.
    void SetMatrix(const Matrix& mg) override { m_matrix = mg; }
    void SetPen(const Vector& color) override { m_pen = color; }
    // Records only the box's matrix. The size, colour and wire flag are not kept.
    void DrawBox(const Matrix& m, Float size, const Vector& color, Bool wire) override { boxes.push_back(m); }
    // Each handle is stored as the last matrix applied to the point, paired with the last pen
    // colour set.
    void DrawHandle(const Vector& p, Int32 type) override { handles.push_back({m_matrix * p, m_pen}); }
    std::vector<Matrix> boxes;
    std::vector<std::pair<Vector, Vector>> handles;  // world position, colour

  private:
    Matrix m_matrix;
    Vector m_pen;
};

// Two box-mapped tags, of which only Card's is selected. Card is 4 wide and 2 high, so the box's
// half size is (2, 1, 0). Card sits at x = 10.
TEST_F(C4dHostTest, SelectedBoxTagShowsItsBoxAndColouredPoints) {
    const LoadedScene scene = Load(R"({"width": 4, "height": 4, "camera": {},
      "objects": [{"name": "Card", "type": "plane", "width": 4, "height": 2, "position": [10, 0, 0],
                   "tag": {"mapping": "box"}},
                  {"name": "Other", "type": "plane", "tag": {"mapping": "box"}}]})");
    BaseTag* tag = scene.doc->SearchObject("Card")->GetTag(kTag);
    tag->SetBit(BIT_ACTIVE);
    RecordingView view;
    m_host.DrawViewport(scene.doc, &view);
    ASSERT_EQ(view.boxes.size(), 1u);  // only the selected tag draws
    // The box's first axis holds the half width, 2.
    EXPECT_EQ(view.boxes[0].v1.x, 2.0);
    ASSERT_EQ(view.handles.size(), 4u);
    // The top-left corner (-2, 1, 0) of a box of half size (2, 1, 0) at reference scale 2: S = 4.
    EXPECT_EQ(view.handles[0].first.x, 8.0);
    EXPECT_DOUBLE_EQ(view.handles[0].second.x, 0.25);
    EXPECT_DOUBLE_EQ(view.handles[0].second.y, 0.625);
    EXPECT_DOUBLE_EQ(view.handles[0].second.z, 0.5);
}

}  // namespace
}  // namespace c4dhost

namespace c4dhost {
namespace {

// C sits under the null B, so the bulk buttons must reach tags on child objects as well as on
// top-level ones.
constexpr char kTwoTagged[] = R"({"width": 4, "height": 4, "camera": {},
  "objects": [{"name": "A", "type": "plane", "tag": {}},
              {"name": "B", "type": "null", "children": [{"name": "C", "type": "plane", "tag": {}}]}]})";

TEST_F(C4dHostTest, BulkTagButtonsActOnEveryTag) {
    const LoadedScene scene = Load(kTwoTagged);
    m_host.RunCommand(kCommand);
    BaseVideoPost* vp = scene.doc->GetActiveRenderData()->FindVideoPost(kVideoPost);
    BaseTag* a = scene.doc->SearchObject("A")->GetTag(kTag);
    BaseTag* c = scene.doc->SearchObject("C")->GetTag(kTag);
    // Button 1026 selects every exporter tag.
    Press(vp, 1026);
    EXPECT_TRUE(a->GetBit(BIT_ACTIVE) && c->GetBit(BIT_ACTIVE));
    scene.doc->SearchObject("A")->SetBit(BIT_ACTIVE);
    Press(vp, 1030);  // tags of the selected objects only
    EXPECT_TRUE(a->GetBit(BIT_ACTIVE));
    EXPECT_FALSE(c->GetBit(BIT_ACTIVE));
    // Button 1016 asks a question first. A "no" answer keeps the tags, and a "yes" answer deletes
    // every one of them and empties the hook's range text.
    m_host.QueueQuestion(false);
    Press(vp, 1016);
    EXPECT_EQ(scene.doc->SearchObject("C")->GetTag(kTag), c);
    m_host.QueueQuestion(true);
    Press(vp, 1016);
    EXPECT_EQ(scene.doc->SearchObject("A")->GetTag(kTag), nullptr);
    EXPECT_EQ(scene.doc->SearchObject("C")->GetTag(kTag), nullptr);
    EXPECT_EQ(scene.doc->FindSceneHook(kHook)->GetData().GetString(1001), "");
}

// The mapping update tags A and B and gives C an ID. The undo steps below walk back through the
// button actions and then through that update.
TEST_F(C4dHostTest, UndoTakesBackWhatTheExporterMadeAndBringsBackWhatItDeleted) {
    const LoadedScene scene = Load(kThreePlanes);
    m_host.RunCommand(kCommand);
    RenderData* main = scene.doc->GetActiveRenderData();
    // The pass-only render setting goes again, and the main setting is active once more.
    Press(main->FindVideoPost(kVideoPost), 1008);
    ASSERT_EQ(main->Children().size(), 1u);
    // Undoing button 1008 takes the child setting out and makes the main one active again.
    ASSERT_TRUE(scene.doc->DoUndo());
    EXPECT_TRUE(main->Children().empty());
    EXPECT_EQ(scene.doc->GetActiveRenderData(), main);
    // Deleted tags come back in their place with their IDs.
    m_host.QueueQuestion(true);
    Press(main->FindVideoPost(kVideoPost), 1016);
    ASSERT_EQ(scene.doc->SearchObject("B")->GetTag(kTag), nullptr);
    ASSERT_TRUE(scene.doc->DoUndo());
    // The undone deletion restores each tag with its ID, and each tag is attached to its own
    // object again.
    EXPECT_EQ(IdOf(scene.doc, "A"), 1);
    EXPECT_EQ(IdOf(scene.doc, "B"), 2);
    EXPECT_EQ(IdOf(scene.doc, "C"), 3);
    EXPECT_EQ(scene.doc->SearchObject("C")->GetTag(kTag)->GetObject(), scene.doc->SearchObject("C"));
    // Undoing everything takes out the tags of the mapping update; the tag from the scene file stays.
    while (scene.doc->DoUndo()) {
    }
    // After all undo steps, the tags added by the update are gone, and C's tag from the scene file
    // is back at its starting ID 0.
    EXPECT_EQ(scene.doc->SearchObject("A")->GetTag(kTag), nullptr);
    EXPECT_EQ(scene.doc->SearchObject("B")->GetTag(kTag), nullptr);
    EXPECT_EQ(scene.doc->SearchObject("C")->GetTag(kTag)->GetData().GetInt32(1000), 0);
    // In a new document, undoing the command takes out its video post and post-effect pass.
    BaseDocument* doc = m_host.NewDocument();
    m_host.RunCommand(kCommand);
    ASSERT_TRUE(doc->GetActiveRenderData()->FindVideoPost(kVideoPost));
    while (doc->DoUndo()) {
    }
    // In a fresh document, undoing the command removes both the video post and the multipass entry
    // that the command added.
    EXPECT_EQ(doc->GetActiveRenderData()->FindVideoPost(kVideoPost), nullptr);
    EXPECT_TRUE(doc->GetActiveRenderData()->Multipasses().empty());
}

// Nothing is shown before the press. Button 1028 sets the attribute manager to the video post
// itself, with element 1040, mode 14 and flags 1.
TEST_F(C4dHostTest, ShowInManagerShowsTheVideoPostsOwnElement) {
    BaseDocument* doc = m_host.NewDocument();
    m_host.RunCommand(kCommand);
    BaseVideoPost* vp = doc->GetActiveRenderData()->FindVideoPost(kVideoPost);
    EXPECT_EQ(m_host.AttributeManager().node, nullptr);
    Press(vp, 1028);
    EXPECT_EQ(m_host.AttributeManager().node, vp);
    EXPECT_EQ(m_host.AttributeManager().element, 1040);
    EXPECT_EQ(m_host.AttributeManager().mode, 14);
    EXPECT_EQ(m_host.AttributeManager().flags, 1);
}

TEST_F(C4dHostTest, ButtonsOfAVideoPostOutsideADocumentAreRefused) {
    // The unique_ptr owns a video post that was never inserted into a document.
    std::unique_ptr<BaseVideoPost> loose(static_cast<BaseVideoPost*>(m_host.AllocNode(kVideoPost)));
    // Button 1007 answers false, and the defaults seen on a new video post stay as they were.
    EXPECT_FALSE(Press(loose.get(), 1007));
    EXPECT_TRUE(loose->GetData().GetBool(1000));  // defaults of a new video post
    EXPECT_EQ(loose->GetData().GetFloat(1031), 2.0);
}

}  // namespace
}  // namespace c4dhost

namespace c4dhost {
namespace {

TEST_F(C4dHostTest, ErrorDialogListsRenderInstancesAndFixesThem) {
    const LoadedScene scene = Load(R"({"width": 4, "height": 4, "camera": {},
      "objects": [{"name": "Card", "type": "plane"}]})");
    // Two instances of Card with 1002 set. Both are listed under the render-instance category.
    for (const char* name : {"I1", "I2"}) {
        auto inst = std::make_unique<BaseObject>(Oinstance);
        inst->SetName(name);
        inst->GetDataInstance()->SetBool(1002, true);
        inst->GetDataInstance()->SetString(1001, "Card");
        scene.doc->InsertObject(std::move(inst));
    }
    BaseVideoPost* vp = scene.doc->GetActiveRenderData()->FindVideoPost(kVideoPost);
    // Button 1017 opens the check dialog. Rows for listed objects get the IDs 200000, 200001 and
    // so on, so 200001 is the second object, I2.
    Press(vp, 1017);
    ASSERT_EQ(m_host.Dialogs().size(), 1u);
    GeDialog& dialog = *m_host.Dialogs()[0];
    EXPECT_EQ(dialog.GetTitle(), "Daubrix Error Check");
    ASSERT_TRUE(dialog.Find(1016));
    ASSERT_TRUE(dialog.Find(1017));
    EXPECT_EQ(dialog.Find(1017)->text, "Render Instances");
    EXPECT_EQ(dialog.Find(10170)->text, "2 Objects");
    // Only categories with findings appear. Element 1012 stays hidden while anything is listed.
    EXPECT_FALSE(dialog.Find(1018));  // no Boole category
    EXPECT_TRUE(dialog.Find(1012)->hidden);
    ASSERT_TRUE(dialog.Find(200001));
    EXPECT_EQ(dialog.Find(200001)->text, "I2");

    // The explanation texts, and the list: a vertically scrolling group holding a grid of two columns, an
    // icon button of the object's type beside its name.
    ASSERT_TRUE(dialog.Find(1008) && dialog.Find(1009));
    EXPECT_EQ(dialog.Find(1008)->text, "Daubrix does not support Render instances.");
    EXPECT_EQ(dialog.Find(1009)->text,
              "You can use Fix All to disable Render Instances on all objects in the scene.");
    EXPECT_EQ(dialog.Find(1008)->parent, 10170);
    const DialogElement* scroll = dialog.Find(10171);
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->kind, DialogElementKind::ScrollGroup);
    EXPECT_TRUE(scroll->scrollVertical);
    EXPECT_GE(scroll->minHeight, 80);
    const DialogElement* grid = dialog.Find(10172);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->parent, 10171);
    EXPECT_EQ(grid->columns, 2);
    const std::vector<const DialogElement*> cells = dialog.Children(10172);
    // Two listed objects give two rows of two cells each. Cells[2] is the icon button of the
    // second row.
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[2]->id, 200001);
    EXPECT_EQ(cells[2]->kind, DialogElementKind::BitmapButton);
    EXPECT_EQ(cells[2]->iconType, Oinstance);
    EXPECT_EQ(cells[2]->size, 24);
    EXPECT_TRUE(cells[2]->actsAsButton);
    EXPECT_EQ(cells[3]->kind, DialogElementKind::Text);
    EXPECT_EQ(cells[3]->text, "I2");

    // Clicking a row's icon selects only that object, runs host command 100004769 once and records
    // the object as edited.
    dialog.Command(200001);
    EXPECT_TRUE(scene.doc->SearchObject("I2")->GetBit(BIT_ACTIVE));
    EXPECT_FALSE(scene.doc->SearchObject("I1")->GetBit(BIT_ACTIVE));
    EXPECT_EQ(m_host.HostCommands(), std::vector<Int32>{100004769});
    EXPECT_EQ(m_host.EditedNodes(), std::vector<BaseList2D*>{scene.doc->SearchObject("I2")});

    // Button 1003 clears 1002 on the listed instances and checks again. The category disappears,
    // and 1012 is shown in green. The change is one undo step.
    dialog.Command(1003);  // Fix All, then the check runs again
    EXPECT_FALSE(scene.doc->SearchObject("I1")->GetData().GetBool(1002));
    EXPECT_FALSE(dialog.Find(1016));
    EXPECT_FALSE(dialog.Find(1012)->hidden);
    EXPECT_EQ(dialog.Find(1012)->color, Vector(0, 1, 0));
    ASSERT_TRUE(scene.doc->DoUndo());
    EXPECT_TRUE(scene.doc->SearchObject("I1")->GetData().GetBool(1002));
}

}  // namespace
}  // namespace c4dhost

namespace c4dhost {
namespace {

// The dialog acts on the host's active document only: with none, or with another document active, its
// buttons do nothing (the document of the last check may be gone).
TEST_F(C4dHostTest, ErrorDialogButtonsNeedTheActiveDocument) {
    const LoadedScene scene = Load(R"({"width": 4, "height": 4, "camera": {},
      "objects": [{"name": "Card", "type": "plane"}]})");
    auto inst = std::make_unique<BaseObject>(Oinstance);
    inst->SetName("I1");
    inst->GetDataInstance()->SetBool(1002, true);
    inst->GetDataInstance()->SetString(1001, "Card");
    BaseObject* i1 = scene.doc->InsertObject(std::move(inst));
    Press(scene.doc->GetActiveRenderData()->FindVideoPost(kVideoPost), 1017);
    ASSERT_EQ(m_host.Dialogs().size(), 1u);
    GeDialog& dialog = *m_host.Dialogs()[0];
    ASSERT_TRUE(dialog.Find(200000));
    // The buttons are first tried with no active document, then with another document active.
    for (BaseDocument* active : {static_cast<BaseDocument*>(nullptr), m_host.NewDocument()}) {
        m_host.SetActiveDocument(active);
        // The row, category and all-objects buttons must all do nothing here. The instance stays
        // unselected and keeps 1002, and no edit or host command is recorded.
        for (Int32 button : {200000, 1002, 1003}) dialog.Command(button);
        EXPECT_FALSE(i1->GetBit(BIT_ACTIVE));
        EXPECT_TRUE(i1->GetData().GetBool(1002));
        EXPECT_TRUE(m_host.EditedNodes().empty());
        EXPECT_TRUE(m_host.HostCommands().empty());
    }
    // Back in the document, a new check finds the instance again and Fix All reaches it.
    m_host.SetActiveDocument(scene.doc);
    // Button 1006 runs the check again in the active document, so button 1003 then reaches the
    // instance.
    dialog.Command(1006);
    dialog.Command(1003);
    EXPECT_FALSE(i1->GetData().GetBool(1002));
}

// Fix All switches off the render instances of every kind it lists, inside a disabled cloner too; undo
// brings them back; Select All of a category selects only its objects.
TEST_F(C4dHostTest, ErrorDialogFixesArraysAndSelectsDeformers) {
    BaseDocument* doc = m_host.NewDocument();
    ASSERT_TRUE(m_host.RunCommand(kCommand));
    auto add = [&](Int32 type, const char* name, BaseObject* parent = nullptr) {
        auto op = std::make_unique<BaseObject>(type);
        op->SetName(name);
        return doc->InsertObject(std::move(op), parent);
    };
    // The cloner has 1025 set and its deform mode off. It counts as disabled and is not listed,
    // but the array inside it still is.
    BaseObject* cloner = add(Ocloner, "Cloner");
    cloner->GetDataInstance()->SetBool(1025, true);
    cloner->SetDeformMode(false);
    BaseObject* inner = add(Oarray, "Inner", cloner);
    inner->GetDataInstance()->SetInt32(1005, 3);
    // A deformer of type 1002603. The Boole object gets a position track.
    BaseObject* deformer = add(1002603, "Deformer");
    BaseObject* boole = add(Oboole, "Boole");
    boole->Tracks().push_back({ID_BASEOBJECT_REL_POSITION});
    Press(doc->GetActiveRenderData()->FindVideoPost(kVideoPost), 1017);
    GeDialog& dialog = *m_host.Dialogs().back();
    // Only the inner array is listed under the render instances, hence "1 Object". The
    // dynamic-topology texts appear because of the other objects.
    EXPECT_EQ(dialog.Find(10170)->text, "1 Object");
    ASSERT_TRUE(dialog.Find(1010) && dialog.Find(1014));
    EXPECT_EQ(dialog.Find(1010)->text, "Dynamic topology is not supported by Daubrix.");
    EXPECT_EQ(dialog.Find(1014)->text, "Sorry: We've got no workaround for it.");
    // Button 1003 sets the array's 1005 to 0 and leaves the cloner's 1025 untouched. Undo restores
    // 3.
    dialog.Command(1003);
    EXPECT_EQ(inner->GetData().GetInt32(1005), 0);
    EXPECT_TRUE(cloner->GetData().GetBool(1025));  // a disabled cloner is not listed
    ASSERT_TRUE(doc->DoUndo());
    EXPECT_EQ(inner->GetData().GetInt32(1005), 3);
    // Button 1005 selects the deformer's category only, so the Boole object stays unselected.
    dialog.Command(1005);
    EXPECT_TRUE(deformer->GetBit(BIT_ACTIVE));
    EXPECT_FALSE(boole->GetBit(BIT_ACTIVE));
}

TEST_F(C4dHostTest, AutoUpdatingTagRecomputesWhenItsObjectChanges) {
    const LoadedScene scene = Load(R"({"width": 4, "height": 4, "frames": [0, 10], "camera": {},
      "objects": [{"name": "Card", "type": "plane",
        "keys": [{"frame": 0, "position": [0, 0, 0]}, {"frame": 10, "position": [100, 0, 0]}],
        "tag": {"mapping": "box"}}]})");
    BaseTag* tag = scene.doc->SearchObject("Card")->GetTag(kTag);
    // Sets the time as a frame at 25 fps, runs the passes once and returns how many evaluations
    // that run caused.
    auto evaluateAt = [&](Int32 frame) {
        const Int32 before = m_host.Evaluations();
        scene.doc->SetTime(BaseTime(frame, 25));
        m_host.ExecutePasses(scene.doc, nullptr, true, true, true, 0);
        return m_host.Evaluations() - before;
    };
    // Frame 5 with 1008 off gives one evaluation, the pass itself.
    EXPECT_EQ(evaluateAt(5), 1);  // 1008 is off: the expression does nothing
    tag->GetDataInstance()->SetBool(1008, true);
    // With 1008 on, frame 6 adds one evaluation of the render state for the update. Frame 6 again
    // adds none, since nothing changed.
    EXPECT_EQ(evaluateAt(6), 2);  // the update evaluates the render state once more
    EXPECT_EQ(evaluateAt(6), 1);  // nothing changed since
    // The box mapping data in 1007 holds four entries after the update.
    EXPECT_EQ(tag->GetData().GetContainer(1007).GetCount(), 4);
}

}  // namespace
}  // namespace c4dhost
