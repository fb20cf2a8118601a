#include "DbkErrorDialog.h"

#include <algorithm>

namespace dbk {

namespace {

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

bool IsRenderInstance(BaseObject* op) {
    const Int32 param = RenderInstanceParam(op);
    if (param == 0 || op->GetData().GetInt32(param) == 0) return false;
    return op->GetType() != Oinstance || !op->GetData().GetString(kInstanceLink).empty();
}

bool StillInDocument(BaseDocument* doc, BaseObject* op) {
    bool found = false;
    ForEachObject(doc ? doc->GetFirstObject() : nullptr, [&](BaseObject* o) { found = found || o == op; });
    return found;
}

}  // namespace

void DbkErrorDialog::FindAllErrors(BaseDocument* doc, BaseObject* first, Int32 level) {
    if (level == 0) {
        for (auto& list : m_lists) list.clear();
        m_doc = doc;
        first = doc ? doc->GetFirstObject() : nullptr;
    }
    for (BaseObject* op = first; op; op = op->GetNext()) {
        if (op->GetDeformMode()) {
            if (IsRenderInstance(op))
                m_lists[0].push_back(op);
            else if (op->GetType() == kDeformerType)
                m_lists[2].push_back(op);
            else if (op->GetType() == Oboole && CheckObjectIfAnimBoole(op))
                m_lists[1].push_back(op);
        }
        FindAllErrors(doc, op->GetDown(), level + 1);
    }
}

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
    C4DHostApi* host = GetC4DHost();
    BaseDocument* doc = host ? host->GetActiveDocument() : nullptr;
    if (doc) FindAllErrors(doc, nullptr, 0);
}

bool DbkErrorDialog::HasErrors() const {
    return std::any_of(std::begin(m_lists), std::end(m_lists), [](const auto& l) { return !l.empty(); });
}

std::vector<BaseObject*> DbkErrorDialog::Objects(Int32 category) const {
    std::vector<BaseObject*> out;
    for (BaseObject* op : m_lists[category - 1])
        if (StillInDocument(m_doc, op)) out.push_back(op);
    return out;
}

String DbkErrorDialog::CountTitle(size_t count) {
    return count == 1 ? String("1 Object") : std::to_string(count) + " Objects";
}

void DbkErrorDialog::Select(BaseDocument* doc, Int32 category) {
    for (BaseObject* op : Objects(category)) {
        doc->AddUndo(UNDOTYPE_BITS, op);
        op->SetBit(BIT_ACTIVE);
    }
}

void DbkErrorDialog::FixAll(BaseDocument* doc) {
    for (BaseObject* op : Objects(kRenderInstances)) {
        doc->AddUndo(UNDOTYPE_CHANGE, op);
        op->GetDataInstance()->SetInt32(RenderInstanceParam(op), 0);
    }
}

bool DbkErrorDialog::Command(Int32 id) {
    BaseDocument* doc = m_doc;
    if (!doc) return true;
    if (id == kCheckForErrors) {
        UpdateErrorList();
        return true;
    }
    if (id < kSelectInstances || id > kSelectDeformers) return true;
    doc->StartUndo();
    if (id != kFixAll) ForEachObject(doc->GetFirstObject(), [](BaseObject* op) { op->DelBit(BIT_ACTIVE); });
    if (id == kFixAll)
        FixAll(doc);
    else
        Select(doc, id == kSelectInstances ? kRenderInstances
                    : id == kSelectBoole   ? kBooleAnimation
                                           : kDeformers);
    doc->EndUndo();
    EventAdd();
    if (id == kFixAll) UpdateErrorList();
    return true;
}

bool DbkErrorDialog::AskClose() {
    for (auto& list : m_lists) list.clear();
    m_open = false;
    return false;
}

void DbkErrorDialog::Open() {
    UpdateErrorList();
    m_open = true;
}

}  // namespace dbk
