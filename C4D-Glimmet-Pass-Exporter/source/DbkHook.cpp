/*
 * Scene hook that keeps a document's buffer list as list-view data under hook::kBufferList and
 * edits it through three description buttons. A press copies the stored list, changes the copy
 * through a name dialog or a removal, and writes it back in one undo step, then sends
 * kMsgBufferListChanged to the document's nodes so tags rebuild their per-buffer switches. The
 * entry with id 0 is the default buffer made in Init and cannot be renamed or removed.
 */
#include "DbkHook.h"

#include <algorithm>
#include <iterator>

#include "dbk/BufferNames.h"
#include "dbk/Ids.h"

namespace dbk {

namespace {

constexpr char kHookDescription[] = "Hdaubrix";
constexpr Int32 kHookInfo = 2;
constexpr Int32 kUndoHookChange = UNDOTYPE_CHANGE_SMALL;

// One above the largest present: with entries 0, 1 and 2 the next is 3; after removing 2 the next
// is 2 again.
Int32 NextBufferId(const ListViewData& list) {
    Int32 largest = 0;
    for (const ListViewEntry& e : list.entries) largest = std::max(largest, e.id);
    return largest + 1;
}

ListViewEntry* Selected(ListViewData& list) {
    for (ListViewEntry& e : list.entries)
        if (e.id == list.selected) return &e;
    return nullptr;
}

// Asks for a name; false when cancelled or refused (the refusal is shown). A name that would give the
// same pass name as another buffer is refused too: two buffers must never write the same images.
bool AskBufferName(String& name, const ListViewData& list, Int32 ownId) {
    if (!RenameDialog(&name)) return false;
    if (ValidateBufferName(name) && !ClashesWithBuffer(name, list, ownId)) return true;
    MessageDialog(GeLoadString(kStrBadBufferName));
    return false;
}

// A missing selection or the default entry (id 0) is refused. The selection moves to the entry
// before the removed one, or to none when the first entry went.
bool RemoveSelected(ListViewData& list) {
    ListViewEntry* sel = Selected(list);
    if (!sel || sel->id == 0) return false;
    const auto at = std::find_if(list.entries.begin(), list.entries.end(),
                                 [&](const ListViewEntry& e) { return e.id == list.selected; });
    const bool wasFirst = at == list.entries.begin();
    const auto after = list.entries.erase(at);
    list.selected = wasFirst ? ListViewData::kNoSelection : std::prev(after)->id;
    return true;
}

bool RenameSelected(ListViewData& list) {
    ListViewEntry* sel = Selected(list);
    if (!sel || sel->id == 0) return false;
    String name = sel->name;
    if (!AskBufferName(name, list, sel->id)) return false;
    sel->name = name;
    return true;
}

// The id is chosen before asking, so the clash check compares the new name with every existing
// entry.
bool AddBuffer(ListViewData& list) {
    String name;
    const Int32 id = NextBufferId(list);
    if (!AskBufferName(name, list, id)) return false;
    list.entries.push_back({id, name});
    return true;
}

// Without a document the list is stored directly, with no undo and no notification.
void ApplyList(BaseList2D* hook, const ListViewData& list) {
    BaseDocument* doc = hook->GetDocument();
    if (!doc) {
        hook->GetDataInstance()->SetData(hook::kBufferList, GeData(list));
        return;
    }
    doc->StartUndo();
    doc->AddUndo(kUndoHookChange, hook);
    hook->GetDataInstance()->SetData(hook::kBufferList, GeData(list));
    // Tags answer this by marking their description dirty, so their buffer switches follow the new
    // list.
    doc->MultiMessage(kMsgBufferListChanged, nullptr);
    EventAdd();
    doc->EndUndo();
}

}  // namespace

// Every new hook starts with one buffer, id 0, named from the string resource, and an empty
// status.
Bool DbkHook::Init(BaseList2D* node) {
    BaseContainer* data = node->GetDataInstance();
    data->SetString(hook::kStatus, "");
    ListViewData list;
    list.entries.push_back({0, GeLoadString(kStrDefaultBuffer)});
    data->SetData(hook::kBufferList, GeData(list));
    return true;
}

// Button presses are answered by Command alone; other messages go to the base class.
Bool DbkHook::Message(BaseList2D* node, Int32 type, void* data) {
    if (type == MSG_DESCRIPTION_COMMAND) return Command(node, static_cast<DescriptionCommand*>(data));
    return SceneHookData::Message(node, type, data);
}

Bool DbkHook::GetDDescription(BaseList2D* node, Description* description, Int32& flags) {
    if (!description->LoadDescription(kHookId)) return false;
    flags |= DESCFLAGS_DESC_LOADED;
    return true;
}

// Only the add, rename and remove buttons are handled, and only when the stored entry holds
// list-view data. A cancelled or refused edit returns true without touching the stored list.
Bool DbkHook::Command(BaseList2D* hook, const DescriptionCommand* command) {
    if (!hook || !command) return false;
    const Int32 id = command->id;
    if (id != hook::kAdd && id != hook::kRename && id != hook::kRemove) return false;
    const GeData* stored = hook->GetData().GetDataPointer(hook::kBufferList);
    if (!stored || !stored->GetListView()) return false;
    ListViewData list = *stored->GetListView();
    const bool changed = id == hook::kRemove   ? RemoveSelected(list)
                         : id == hook::kRename ? RenameSelected(list)
                                               : AddBuffer(list);
    if (!changed) return true;
    ApplyList(hook, list);
    return false;
}

bool RegisterDbkHook() {
    if (!RegisterDescription(kHookId, kHookDescription)) return false;
    PluginRegistration reg;
    reg.kind = PluginKind::SceneHook;
    reg.id = kHookId;
    reg.name = kPluginName;
    reg.info = kHookInfo;
    reg.allocator = &DbkHook::Alloc;
    reg.description = kHookDescription;
    reg.diskLevel = 0;
    reg.priority = 0;
    return RegisterPlugin(reg);
}

// Null at any missing step: no document, no hook, no stored entry, or an entry that is not
// list-view data.
ListViewData* FindBufferList(BaseDocument* doc) {
    BaseSceneHook* hook = doc ? doc->FindSceneHook(kHookId) : nullptr;
    const GeData* stored = hook ? hook->GetData().GetDataPointer(hook::kBufferList) : nullptr;
    return stored ? stored->GetListView() : nullptr;
}

}  // namespace dbk
