/*
 * Keeps a link from one tree node to another that survives serialization as a 64-bit identifier.
 * SetTarget keeps the target's referrer list in step with the link. Serialize writes the live
 * target's identifier, or the stored one when there is no target. Deserialize only stores the
 * identifier and clears the target, so DeserializePostOps must run afterwards to resolve it by
 * searching from the topmost ancestor of the owner.
 */
#include "ui/IndexedPointer.h"

#include "ui/BasicDataFacilities.h"

IndexedPointer::IndexedPointer(OX_UIGlobalData* globalData) : m_globalData(globalData) {}

IndexedPointer::~IndexedPointer() {
    SetTarget(nullptr);
}

BasicDataFacilities* IndexedPointer::Owner() const {
    return dynamic_cast<BasicDataFacilities*>(Parent());
}

void IndexedPointer::SetTarget(BasicDataFacilities* target) {
    // Returning early on the same target keeps this pointer from being pushed twice onto the
    // target's referrer list.
    if (m_target == target) {
        return;
    }
    if (m_target != nullptr) {
        m_target->ForgetReferrer(this);
    }
    m_target = target;
    if (m_target != nullptr) {
        m_target->m_referrers.push_back(this);
    }
}

void IndexedPointer::Serialize(OXLD_SerialWriter& writer) const {
    writer.WriteU64(m_target != nullptr ? m_target->Identifier() : m_identifier);
}

void IndexedPointer::Deserialize(OXLD_SerialReader& reader) {
    m_identifier = reader.ReadU64();
    SetTarget(nullptr);
}

void IndexedPointer::DeserializePostOps() {
    BasicDataFacilities* top = Owner();
    if (top == nullptr) {
        SetTarget(nullptr);
        return;
    }
    while (BasicDataFacilities* parent = top->ParentNode()) {
        top = parent;
    }
    SetTarget(top->FindByUID(m_identifier));
}

void IndexedPointer::CopyClassData(const IndexedPointer& source) {
    SetParent(source.Parent());
    m_globalData = source.m_globalData;
    m_identifier = source.m_identifier;
    SetTarget(source.m_target);
}
