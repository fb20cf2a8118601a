/*
 * Scans the active document for objects the passes cannot follow and shows them in a dialog with
 * one tab per category. FindAllErrors walks the whole object tree and sorts objects into three
 * link lists (render instances, animated Boole objects, deformers). The layout is rebuilt from
 * those lists each time the check runs, and object button IDs are derived from list positions so
 * Command can map a click back to its object. Select and fix actions record undo on the host's
 * active document and end with EventAdd.
 */
#include "DbkErrorDialog.h"

#include <algorithm>

namespace dbk {

namespace {

// Parameter and type IDs read from scene objects; RenderInstanceParam pairs each render-instance
// switch with its object type.
constexpr Int32 kEmitterRenderInstances = 1026;
constexpr Int32 kInstanceRender = 1002;
constexpr Int32 kInstanceLink = 1001;
constexpr Int32 kArrayRenderInstances = 1005;
constexpr Int32 kClonerRenderInstances = 1025;
constexpr Int32 kDeformerType = 1002603;
constexpr Int32 kBooleTagType = 1024237;
constexpr Int32 kBooleTagParam = 1017;
constexpr Int32 kSoftBodyTag = 100004020;

// The render-instance switch of an object of category 1, or 0.
Int32 RenderInstanceParam(BaseObject* op) {
    switch (op->GetType()) {
        case Oemitter:
            return kEmitterRenderInstances;
        case Oinstance:
            return kInstanceRender;
        case Oarray:
            return kArrayRenderInstances;
        case Ocloner:
            return kClonerRenderInstances;
        default:
            return 0;
    }
}

// An object counts when its type has a switch and that switch is non-zero; an instance object also
// needs a non-empty kInstanceLink string, so an unlinked instance is not listed.
bool IsRenderInstance(BaseObject* op) {
    const Int32 param = RenderInstanceParam(op);
    if (param == 0 || op->GetData().GetInt32(param) == 0) return false;
    return op->GetType() != Oinstance || !op->GetData().GetString(kInstanceLink).empty();
}

BaseDocument* ActiveDocument() {
    C4DHostApi* host = GetC4DHost();
    return host ? host->GetActiveDocument() : nullptr;
}

BaseLink LinkTo(BaseObject* op) {
    BaseLink link;
    link.SetLink(op);
    return link;
}

}  // namespace

// Depth-first: each sibling at this level is classed, then its children are walked at level + 1.
// An object lands in at most one list, tested in the order render instance, deformer type,
// animated Boole, and only when GetDeformMode is set.
void DbkErrorDialog::FindAllErrors(BaseDocument* doc, BaseObject* first, Int32 level) {
    if (level == 0) {
        for (auto& list : m_lists) list.clear();
        first = doc ? doc->GetFirstObject() : nullptr;
    }
    for (BaseObject* op = first; op; op = op->GetNext()) {
        if (op->GetDeformMode()) {
            if (IsRenderInstance(op))
                m_lists[0].push_back(LinkTo(op));
            else if (op->GetType() == kDeformerType)
                m_lists[2].push_back(LinkTo(op));
            else if (op->GetType() == Oboole && CheckObjectIfAnimBoole(op))
                m_lists[1].push_back(LinkTo(op));
        }
        // Children are scanned whether or not the parent itself was listed.
        FindAllErrors(doc, op->GetDown(), level + 1);
    }
}

// True as soon as the object or any descendant has tracks, a deform cache (directly or on its
// cache), the Boole tag with a non-zero parameter, or the soft-body tag.
bool DbkErrorDialog::CheckObjectIfAnimBoole(BaseObject* op) {
    if (op->HasTracks() || op->GetDeformCache()) return true;
    if (op->GetCache() && op->GetCache()->GetDeformCache()) return true;
    if (op->GetTag(kBooleTagType) && op->GetData().GetInt32(kBooleTagParam) != 0) return true;
    if (op->GetTag(kSoftBodyTag)) return true;
    for (BaseObject* c = op->GetDown(); c; c = c->GetNext())
        if (CheckObjectIfAnimBoole(c)) return true;
    return false;
}

void DbkErrorDialog::UpdateErrorList() {
    if (BaseDocument* doc = ActiveDocument()) FindAllErrors(doc, nullptr, 0);
}

bool DbkErrorDialog::HasErrors() const {
    return std::any_of(std::begin(m_lists), std::end(m_lists), [](const auto& l) { return !l.empty(); });
}

// category is 1-based and must be 1 to 3; links that no longer resolve in doc are dropped, so the
// result can be shorter than the list.
std::vector<BaseObject*> DbkErrorDialog::Objects(Int32 category, const BaseDocument* doc) const {
    std::vector<BaseObject*> out;
    for (const BaseLink& link : m_lists[category - 1])
        if (BaseObject* op = link.GetObjectLink(doc)) out.push_back(op);
    return out;
}

// For example 3 gives "3 Objects" and 0 gives "0 Objects".
String DbkErrorDialog::CountTitle(size_t count) {
    return count == 1 ? String("1 Object") : std::to_string(count) + " Objects";
}

// Only sets BIT_ACTIVE; clearing the rest of the selection and opening the undo group these
// AddUndo calls join are left to Command.
void DbkErrorDialog::Select(BaseDocument* doc, Int32 category) {
    for (BaseObject* op : Objects(category, doc)) {
        doc->AddUndo(UNDOTYPE_BITS, op);
        op->SetBit(BIT_ACTIVE);
    }
}

void DbkErrorDialog::FixAll(BaseDocument* doc) {
    // Every listed render instance gets its type's switch set to 0; the lists are not updated
    // here, so Command relays out afterwards to rerun the check.
    for (BaseObject* op : Objects(kRenderInstances, doc)) {
        doc->AddUndo(UNDOTYPE_CHANGE, op);
        op->GetDataInstance()->SetInt32(RenderInstanceParam(op), 0);
    }
}

namespace {

struct Explanation {
    Int32 id;
    const char* text;
};

// Layout data per category, indexed by category - 1: group ID, tab title, two explanation texts,
// its select button and the base from which its object buttons are numbered.
struct Category {
    Int32 group;
    const char* title;
    Explanation explanation[2];
    Int32 selectButton;
    Int32 buttonBase;
};

constexpr char kTopologyText[] = "Dynamic topology is not supported by Daubrix.";
constexpr char kNoWorkaround[] = "Sorry: We've got no workaround for it.";
constexpr Category kCategories[] = {
    {1017,
     "Render Instances",
     {{1008, "Daubrix does not support Render instances."},
      {1009, "You can use Fix All to disable Render Instances on all objects in the scene."}},
     1002,
     200000},
    {1018, "Boole Animation", {{1010, kTopologyText}, {1011, kNoWorkaround}}, 1004, 300000},
    {1019, "Deformers", {{1013, kTopologyText}, {1014, kNoWorkaround}}, 1005, 400000},
};
constexpr Int32 kScrollCommand = 100004769;
// The object list: a vertically scrolling group of two columns, icon button and name.
constexpr Int32 kListMinHeight = 80;
constexpr Int32 kListColumns = 2;
constexpr Int32 kIconSize = 24;
// IDs of a category's inner groups, derived from its group ID.
Int32 CountGroupId(const Category& c) {
    return c.group * 10;
}
Int32 ScrollGroupId(const Category& c) {
    return c.group * 10 + 1;
}
Int32 GridGroupId(const Category& c) {
    return c.group * 10 + 2;
}

}  // namespace

// The fixed frame: an empty kContent group, filled later by CreateDynamicGroup, and a row with the
// check button, the no-errors text and the scroll checkbox, which starts checked but hidden until
// errors are found.
Bool DbkErrorDialog::CreateLayout() {
    SetTitle("Daubrix Error Check");
    GroupBegin(0);
    GroupBegin(kContent);
    GroupEnd();
    GroupBegin(kRow);
    AddButton(kCheckForErrors, "Check for Errors");
    AddStaticText(0, "");
    AddStaticText(kNoErrors, "No Errors Found");
    AddCheckbox(kScrollToObject, "Scroll To Object");
    SetBool(kScrollToObject, true);
    HideElement(kScrollToObject, true);
    GroupEnd();
    GroupEnd();
    CreateDynamicGroup();
    return true;
}

// Runs the check before filling kContent, so every layout shows the document's current state;
// kContent must be empty first, which ReLayout ensures. With no errors only the green notice is
// shown and no tab group is made.
void DbkErrorDialog::CreateDynamicGroup() {
    LayoutOpen(kContent);
    UpdateErrorList();
    const bool errors = HasErrors();
    HideElement(kScrollToObject, !errors);
    HideElement(kNoErrors, errors);
    if (!errors) {
        SetTextColor(kNoErrors, Vector(0, 1, 0));
        return;
    }
    const BaseDocument* doc = ActiveDocument();
    TabGroupBegin(kTabs);
    for (Int32 category = 1; category <= 3; ++category) CreateDynamicSubGroup(category, doc);
    GroupEnd();
}

// A category with an empty list gets no tab. Each object row is an icon button plus the object's
// name.
void DbkErrorDialog::CreateDynamicSubGroup(Int32 category, const BaseDocument* doc) {
    const std::vector<BaseLink>& list = m_lists[category - 1];
    if (list.empty()) return;
    const Category& c = kCategories[category - 1];
    GroupBegin(c.group, c.title);
    GroupBegin(CountGroupId(c), CountTitle(list.size()));
    for (const Explanation& e : c.explanation) AddStaticText(e.id, e.text);
    AddButton(c.selectButton, "Select All");
    if (category == kRenderInstances) AddButton(kFixAll, "Fix All");
    AddSeparatorH();
    ScrollGroupBegin(ScrollGroupId(c), SCROLLGROUP_VERT, kListMinHeight);
    GroupBegin(GridGroupId(c), String(), kListColumns);
    // Buttons are numbered buttonBase plus the list position, not the count of rows added, so a
    // skipped unresolved link leaves a gap and SelectObject maps an ID straight back to its entry;
    // the third deformer has button 400002.
    for (size_t i = 0; i < list.size(); ++i) {
        BaseObject* op = list[i].GetObjectLink(doc);
        if (!op) continue;
        AddBitmapButton(c.buttonBase + Int32(i), op->GetName(), op->GetType(), kIconSize, true);
        AddStaticText(0, op->GetName());
    }
    // Closes, in order, the grid, the scroll group, the count group and the category group.
    GroupEnd();
    GroupEnd();
    GroupEnd();
    GroupEnd();
}

void DbkErrorDialog::ReLayout() {
    LayoutFlushGroup(kContent);
    CreateDynamicGroup();
}

// An object button: that object becomes the only selected one, the object manager scrolls to it when
// asked, and its edit action runs.
bool DbkErrorDialog::SelectObject(BaseDocument* doc, Int32 id, bool scroll) {
    // Finds the category whose button range holds id, for example id 300002 gives index 2 in the
    // Boole list. Returns false when no category matches, so Command goes on to its other buttons.
    for (Int32 category = 1; category <= 3; ++category) {
        const Int32 index = id - kCategories[category - 1].buttonBase;
        const auto& list = m_lists[category - 1];
        if (index < 0 || index >= Int32(list.size())) continue;
        BaseObject* op = list[size_t(index)].GetObjectLink(doc);
        // A listed object that has left the document still consumes the click but changes nothing.
        if (!op) return true;
        doc->StartUndo();
        // Every object is selected or deselected so op ends up the only selected one; undo is
        // recorded only for objects whose bit actually changes.
        ForEachObject(doc->GetFirstObject(), [&](BaseObject* o) {
            if (o->GetBit(BIT_ACTIVE) != (o == op)) doc->AddUndo(UNDOTYPE_BITS, o);
            o == op ? o->SetBit(BIT_ACTIVE) : o->DelBit(BIT_ACTIVE);
        });
        doc->EndUndo();
        if (scroll)
            if (C4DHostApi* host = GetC4DHost()) host->CallCommand(kScrollCommand);
        op->Edit();
        EventAdd();
        return true;
    }
    return false;
}

// Object buttons are tried first; then the check button relays out; only IDs 1002 to 1005 (the
// three select buttons and Fix All) go further. Without an active document every click is ignored.
Bool DbkErrorDialog::Command(Int32 id) {
    BaseDocument* doc = ActiveDocument();
    if (!doc) return true;
    const bool scroll = GetBool(kScrollToObject);
    if (SelectObject(doc, id, scroll)) return true;
    if (id == kCheckForErrors) {
        ReLayout();
        return true;
    }
    if (id < kSelectInstances || id > kSelectDeformers) return true;
    doc->StartUndo();
    // Selecting replaces the current selection; Fix All leaves it alone.
    if (id != kFixAll) ForEachObject(doc->GetFirstObject(), [](BaseObject* op) { op->DelBit(BIT_ACTIVE); });
    if (id == kFixAll)
        FixAll(doc);
    else
        Select(doc, id == kSelectInstances ? kRenderInstances
                    : id == kSelectBoole   ? kBooleAnimation
                                           : kDeformers);
    doc->EndUndo();
    EventAdd();
    // After Fix All the check runs again, so the fixed instances leave the list.
    if (id == kFixAll) ReLayout();
    return true;
}

// Returning false lets the dialog close; the emptied lists hold no links into the scene.
Bool DbkErrorDialog::AskClose() {
    for (auto& list : m_lists) list.clear();
    SetOpen(false);
    return false;
}

// Asynchronous, 400 by 400 at the default position; when already open it only reruns the check and
// rebuilds the content.
void DbkErrorDialog::Open() {
    if (IsOpen())
        ReLayout();
    else
        GeDialog::Open(DLG_TYPE_ASYNC, 0, -1, -1, 400, 400);
}

}  // namespace dbk
