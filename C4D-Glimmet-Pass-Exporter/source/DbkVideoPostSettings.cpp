// The video post as control panel: its messages, buttons and the preparation of the render settings.
#include "DbkErrorDialog.h"
#include "DbkHook.h"
#include "DbkVideoPost.h"
#include "dbk/Ids.h"
#include "dbk/mapping/MappingUpdate.h"

namespace dbk {

namespace {

// The multipass type value that FindPostEffectPass, SetBasicRenderSettings and FindOrMakePassOnly
// all look for.
constexpr Int32 kPostEffectPass = 12;
// Save format and depth written by SetBasicRenderSettings when a saver is requested.
constexpr Int32 kExrSaver = 1016606;
constexpr Int32 kDepth32 = 2;
constexpr Int32 kPassOnlyFormula = 5300;
constexpr Int32 kRenderSettingBit8 = 8;
constexpr Int32 kRenderSettingBit16 = 16;
// The node bits that the tag buttons set and clear (node bits, not the selection's bit mask).
constexpr Int32 kTagNodeBits[] = {72, 63};

// Buttons.
constexpr Int32 kUpdateMapping = 1005;
// Button ids matched in Command; the tag buttons also select what VisitTags does.
constexpr Int32 kExrSettings = 1007;
constexpr Int32 kPassOnlySetting = 1008;
constexpr Int32 kTagsOn = 1009;
constexpr Int32 kTagsOff = 1010;
constexpr Int32 kDeleteTags = 1016;
constexpr Int32 kOpenDialog = 1017;
constexpr Int32 kSelectTags = 1026;
constexpr Int32 kShowInManager = 1028;
constexpr Int32 kSelectTagsOfSelection = 1030;
constexpr char kOwnElementName[] = "Daubrix";
constexpr Int32 kAttributeManagerMode = 14;
constexpr Int32 kAttributeManagerFlags = 1;
constexpr Int32 kProductPage = 20007;
constexpr Int32 kDeveloperPage = 20011;
constexpr Int32 kVendorPage = 20014;

// Web pages behind the three link buttons; a setting, not part of the logic.
constexpr char kProductUrl[] = "https://vendrel.example/daubrix";
constexpr char kDeveloperUrl[] = "https://vendrel.example";
constexpr char kVendorUrl[] = "https://sarvane.example";

RenderData* HoldingRenderData(BaseVideoPost* node) {
    return node->GetRenderData();
}

// Returns the first multipass of the post-effect type, or null, which SetBasicRenderSettings takes
// as the signal to add one.
MultipassObject* FindPostEffectPass(RenderData* rd) {
    for (auto& mp : rd->Multipasses())
        if (mp->GetData().GetInt32(MULTIPASSOBJECT_TYPE) == kPostEffectPass) return mp.get();
    return nullptr;
}

// Sets a value, recording one change undo step for the render setting before its first change.
struct RenderDataChange {
    BaseDocument* doc;
    RenderData* rd;
    bool recorded = false;
    // Skips a value equal to the stored one when both read as Int32; the different fallbacks -1
    // and -2 keep two unreadable values from comparing equal. The undo is added once, before the
    // first real change, so a call that changes nothing records no undo.
    void Set(Int32 id, const GeData& value) {
        const GeData* old = rd->GetData().GetDataPointer(id);
        if (old && old->GetInt32(-1) == value.GetInt32(-2)) return;
        if (!recorded) doc->AddUndo(UNDOTYPE_CHANGE, rd);
        recorded = true;
        rd->GetDataInstance()->SetData(id, value);
    }
};

// Walks op, its following siblings and all their descendants, children before the object itself,
// handling one exporter tag per object. For delete, the undo is recorded before RemoveTag, while
// the tag is still attached.
void VisitTags(BaseDocument* doc, BaseObject* op, Int32 button) {
    for (; op; op = op->GetNext()) {
        VisitTags(doc, op->GetDown(), button);
        BaseTag* tag = op->GetTag(kTagId);
        if (!tag) continue;
        if (button == kTagsOn || button == kTagsOff) {
            doc->AddUndo(UNDOTYPE_BITS, tag);
            for (Int32 bit : kTagNodeBits)
                tag->ChangeNBit(bit, button == kTagsOn ? NBITCONTROL_SET : NBITCONTROL_CLEAR);
        } else if (button == kDeleteTags) {
            doc->AddUndo(UNDOTYPE_DELETE, tag);
            op->RemoveTag(tag);
        } else if (button == kSelectTags) {
            tag->SetBit(BIT_ACTIVE);
        }
    }
}

// Clears the selection of every tag of every object, not only of exporter tags, so a following
// selection leaves exactly the chosen tags active.
void DeselectAllTags(BaseDocument* doc) {
    ForEachObject(doc->GetFirstObject(), [](BaseObject* op) {
        for (const auto& t : op->Tags()) t->DelBit(BIT_ACTIVE);
    });
}

// The pass-only render setting; null when it is needed and the host cannot copy `r`.
RenderData* FindOrMakePassOnly(BaseDocument* doc, RenderData* r, const String& name) {
    // Searches r and its direct children only; a deeper descendant with the name is not found, and
    // a new copy is made instead.
    if (r->GetName() == name) return r;
    for (auto& child : r->Children())
        if (child->GetName() == name) return child.get();
    // The copy keeps only post-effect multipasses; erase returns the next position, so the
    // iterator is advanced by hand only when nothing was erased.
    std::unique_ptr<RenderData> copy = r->CopyWithoutChildren();
    if (!copy) return nullptr;
    copy->SetName(name);
    auto& passes = copy->Multipasses();
    for (auto it = passes.begin(); it != passes.end();)
        it = (*it)->GetData().GetInt32(MULTIPASSOBJECT_TYPE) != kPostEffectPass ? passes.erase(it) : it + 1;
    RenderData* target = r->InsertChild(std::move(copy));
    doc->AddUndo(UNDOTYPE_NEW, target);
    return target;
}

// Shows the element of the node's own description that has the name in the attribute manager.
void ShowOwnElement(BaseList2D* node, const String& name) {
    // Uses the first description element whose name matches; nothing happens when the description
    // cannot be fetched or no element matches.
    Description description;
    if (!node->GetDescription(description)) return;
    for (const DescriptionElement& e : description.Elements())
        if (e.settings.GetString(DESC_NAME) == name) {
            ActiveObjectManager_SetObject(kAttributeManagerMode, node, kAttributeManagerFlags, e.id);
            return;
        }
}

// Brackets the change in StartUndo and EndUndo so all its AddUndo calls make one undo step.
void WithUndo(BaseDocument* doc, const std::function<void()>& change) {
    doc->StartUndo();
    change();
    doc->EndUndo();
}

}  // namespace

// Adds a post-effect multipass if the setting has none and turns multipass on. With withSaver it
// also sets the saver, 32-bit depth and separate files, and with noImageSave it turns off the
// regular image save. Each value goes through RenderDataChange, so at most one change undo is
// recorded.
bool SetBasicRenderSettings(BaseVideoPost* node, bool withSaver, RenderData* rd, bool noImageSave) {
    BaseDocument* doc = node->GetDocument();
    if (!doc) return false;
    if (!rd) rd = HoldingRenderData(node);
    if (!rd || rd->GetType() != Trenderdata) return false;
    if (!FindPostEffectPass(rd)) {
        auto mp = std::make_unique<MultipassObject>();
        mp->GetDataInstance()->SetInt32(MULTIPASSOBJECT_TYPE, kPostEffectPass);
        doc->AddUndo(UNDOTYPE_NEW, rd->InsertMultipass(std::move(mp)));
    }
    RenderDataChange change{doc, rd};
    change.Set(RDATA_MULTIPASS_ENABLE, GeData(true));
    if (withSaver) {
        change.Set(RDATA_MULTIPASS_SAVEFORMAT, GeData(kExrSaver));
        change.Set(RDATA_MULTIPASS_SAVEDEPTH, GeData(kDepth32));
        change.Set(RDATA_MULTIPASS_SAVEONEFILE, GeData(false));
        if (noImageSave) change.Set(RDATA_SAVEIMAGE, GeData(false));
    }
    return true;
}

// Fetches or builds the pass-only setting, adjusts the bits of the holding setting and the target,
// and makes the target active. The target then gets a copy of this video post when it has none,
// its render-image switch is turned off, and the saver settings are applied. When r is itself
// named as the pass-only setting, target is r, so r ends with both bits 8 and 16 set.
void AddDbkRenderDataUpdate(BaseVideoPost* node) {
    BaseDocument* doc = node->GetDocument();
    RenderData* r = HoldingRenderData(node);
    if (!doc || !r) return;
    RenderData* target = FindOrMakePassOnly(doc, r, GeLoadString(kStrPassOnlySetting));
    if (!target) return;
    doc->AddUndo(UNDOTYPE_BITS, r);
    r->DelBit(kRenderSettingBit8);
    r->SetBit(kRenderSettingBit16);
    doc->AddUndo(UNDOTYPE_CHANGE, target);
    target->GetDataInstance()->SetInt32(kPassOnlyFormula, 0);
    doc->AddUndo(UNDOTYPE_BITS, target);
    target->SetBit(kRenderSettingBit8);
    doc->SetActiveRenderData(target);
    BaseVideoPost* vp = target->FindVideoPost(kVideoPostId);
    if (!vp) {
        std::unique_ptr<BaseVideoPost> copy = BaseVideoPost::Alloc(kVideoPostId);
        if (copy) {
            *copy->GetDataInstance() = node->GetData();
            vp = target->InsertVideoPost(std::move(copy));
            doc->AddUndo(UNDOTYPE_NEW, vp);
        }
    }
    if (vp) vp->GetDataInstance()->SetBool(vp::kRenderImage, false);
    SetBasicRenderSettings(node, true, target, true);
}

// At top level, deleting asks for confirmation and, once confirmed, clears the scene hook's status
// string; selecting first deselects every tag. The walk itself is done by VisitTags.
void ForAllDbkTags(BaseDocument* doc, BaseObject* first, Int32 button, bool topLevel) {
    if (topLevel && button == kDeleteTags) {
        if (!QuestionDialog(GeLoadString(kStrDeleteAllTags))) return;
        if (BaseSceneHook* hook = doc->FindSceneHook(kHookId))
            hook->GetDataInstance()->SetString(hook::kStatus, "");
    }
    if (topLevel && button == kSelectTags) DeselectAllTags(doc);
    VisitTags(doc, first, button);
}

// Pre-order walk; only the top-level call deselects, since recursive calls pass false. An exporter
// tag is selected exactly when its object is selected.
void SelectTagsOfObjects(BaseDocument* doc, BaseObject* first, bool topLevel) {
    if (topLevel) DeselectAllTags(doc);
    for (BaseObject* op = first; op; op = op->GetNext()) {
        BaseTag* tag = op->GetTag(kTagId);
        if (tag && op->GetBit(BIT_ACTIVE)) tag->SetBit(BIT_ACTIVE);
        SelectTagsOfObjects(doc, op->GetDown(), false);
    }
}

Bool DbkVideoPost::Message(BaseList2D* node, Int32 type, void* data) {
    auto* vp = static_cast<BaseVideoPost*>(node);
    // Each MSG_MENUPREPARE applies the basic settings without the saver, adding the post-effect
    // pass and enabling multipass.
    if (type == MSG_MENUPREPARE) SetBasicRenderSettings(vp, false, nullptr, false);
    // Marks the description dirty so GetDDescription rebuilds the buffer switches from the changed
    // list.
    if (type == kMsgBufferListChanged) node->SetDirty(DIRTYFLAGS_DESCRIPTION);
    if (type == MSG_DESCRIPTION_COMMAND) {
        // Commands need a document; without one, or without command data, the message reports
        // false.
        if (!node->GetDocument() || !data) return false;
        return Command(vp, static_cast<DescriptionCommand*>(data)->id);
    }
    return VideoPostData::Message(node, type, data);
}

// Returns true for every button, known or not.
Bool DbkVideoPost::Command(BaseVideoPost* node, Int32 button) {
    BaseDocument* doc = node->GetDocument();
    switch (button) {
        // Updates the mapping, then collects errors for the whole document; the dialog opens by
        // itself only when errors exist and the no-auto-dialog switch is off.
        case kUpdateMapping:
            UpdateMappingData(doc, nullptr);
            m_dialog->FindAllErrors(doc, nullptr, 0);
            if (!node->GetData().GetBool(vp::kNoAutoDialog) && m_dialog->HasErrors()) m_dialog->Open();
            break;
        case kExrSettings:
            SetBasicRenderSettings(node, true, nullptr, false);
            break;
        case kPassOnlySetting:
            WithUndo(doc, [&] { AddDbkRenderDataUpdate(node); });
            break;
        case kTagsOn:
        case kTagsOff:
        case kDeleteTags:
        case kSelectTags:
            WithUndo(doc, [&] { ForAllDbkTags(doc, doc->GetFirstObject(), button, true); });
            EventAdd();
            break;
        case kOpenDialog:
            m_dialog->Open();
            break;
        case kSelectTagsOfSelection:
            WithUndo(doc, [&] { SelectTagsOfObjects(doc, doc->GetFirstObject(), true); });
            break;
        case kProductPage:
        case kDeveloperPage:
        case kVendorPage:
            // Opens the page belonging to the pressed link button, only when the host interface is
            // available.
            if (C4DHostApi* host = GetC4DHost())
                host->OpenWebPage(button == kProductPage     ? kProductUrl
                                  : button == kDeveloperPage ? kDeveloperUrl
                                                             : kVendorUrl);
            break;
        case kShowInManager:
            ShowOwnElement(node, kOwnElementName);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace dbk
