/*
 * Implements the tagged value GeData and the id-keyed BaseContainer built on it. A BaseContainer
 * keeps (id, GeData) pairs in the order they were first set and finds them by a linear scan in
 * GetDataPointer. Each typed getter goes through that scan and returns the caller's default when
 * the id is absent. GeData holds nested containers and list views behind shared pointers but
 * copies them whenever a GeData is copied, so two copies of a container never share a child.
 */
#include "c4d/c4d_container.h"

// Equal only when the selection matches and both lists hold the same ids and names in the same
// order; only id and name of each entry are compared.
bool ListViewData::operator==(const ListViewData& o) const {
    if (selected != o.selected || entries.size() != o.entries.size()) return false;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id != o.entries[i].id || entries[i].name != o.entries[i].name) return false;
    return true;
}

// Stores its own copy of v, so later changes to v do not reach this value.
GeData::GeData(const BaseContainer& v) : m_value(std::make_shared<BaseContainer>(v)) {}

// Containers and list views are values: a copy never shares them.
GeData::GeData(const GeData& o) : m_value(o.m_value) {
    // m_value starts out sharing o's pointer; this line and the next then replace it with a fresh
    // copy when o holds a container or list view, and other alternatives stay as copied.
    if (auto* bc = o.GetContainer()) m_value = std::make_shared<BaseContainer>(*bc);
    if (auto* lv = o.GetListView()) m_value = std::make_shared<ListViewData>(*lv);
}

GeData& GeData::operator=(const GeData& o) {
    // Goes through the copy constructor, so assignment follows the same rule that containers are
    // never shared.
    if (this != &o) *this = GeData(o);
    return *this;
}

Int32 GeData::GetInt32(Int32 def) const {
    if (IsInt32()) return std::get<Int32>(m_value);
    // A Float is truncated toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (IsFloat()) return Int32(std::get<Float>(m_value));
    return def;
}

Float GeData::GetFloat(Float def) const {
    if (IsFloat()) return std::get<Float>(m_value);
    if (IsInt32()) return Float(std::get<Int32>(m_value));
    return def;
}

BaseContainer* GeData::GetContainer() const {
    // Null when the value holds any other alternative.
    auto* p = std::get_if<std::shared_ptr<BaseContainer>>(&m_value);
    return p ? p->get() : nullptr;
}

ListViewData* GeData::GetListView() const {
    auto* p = std::get_if<std::shared_ptr<ListViewData>>(&m_value);
    return p ? p->get() : nullptr;
}

const GeData* BaseContainer::GetDataPointer(Int32 id) const {
    // The first entry with the id wins; null when there is none.
    for (const auto& [key, value] : m_entries)
        if (key == id) return &value;
    return nullptr;
}

GeData BaseContainer::GetData(Int32 id) const {
    const GeData* d = GetDataPointer(id);
    // An absent id yields a default-constructed GeData.
    return d ? *d : GeData();
}

void BaseContainer::SetData(Int32 id, const GeData& value) {
    // An existing id is overwritten in place and keeps its position; a new id is appended at the
    // end.
    for (auto& [key, old] : m_entries)
        if (key == id) {
            old = value;
            return;
        }
    m_entries.emplace_back(id, value);
}

bool BaseContainer::RemoveData(Int32 id) {
    // Removes only the first match and returns false when the id is absent.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->first == id) {
            m_entries.erase(it);
            return true;
        }
    return false;
}

Int32 BaseContainer::GetInt32(Int32 id, Int32 def) const {
    const GeData* d = GetDataPointer(id);
    return d ? d->GetInt32(def) : def;
}

Float BaseContainer::GetFloat(Int32 id, Float def) const {
    const GeData* d = GetDataPointer(id);
    return d ? d->GetFloat(def) : def;
}

Vector BaseContainer::GetVector(Int32 id, const Vector& def) const {
    const GeData* d = GetDataPointer(id);
    return d ? d->GetVector(def) : def;
}

String BaseContainer::GetString(Int32 id, const String& def) const {
    const GeData* d = GetDataPointer(id);
    return d ? d->GetString(def) : def;
}

BaseContainer BaseContainer::GetContainer(Int32 id) const {
    // Returns a copy, so changes to the result do not reach the stored container;
    // GetContainerInstance gives the stored one.
    const BaseContainer* bc = GetContainerInstance(id);
    return bc ? *bc : BaseContainer();
}

BaseContainer* BaseContainer::GetContainerInstance(Int32 id) {
    // Null when the id is absent or its value holds no container.
    const GeData* d = GetDataPointer(id);
    return d ? d->GetContainer() : nullptr;
}

const BaseContainer* BaseContainer::GetContainerInstance(Int32 id) const {
    const GeData* d = GetDataPointer(id);
    return d ? d->GetContainer() : nullptr;
}
