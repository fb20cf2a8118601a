/*
 * Records a dialog's layout as a flat list of DialogElement entries, each naming its parent group
 * by id, and lets callers read and change element state by id. Each group-begin call pushes its id
 * on a stack of open groups and GroupEnd pops it. Every added element takes the group on top of
 * that stack as its parent, or 0 when none is open, so Begin and End calls must pair up.
 * LayoutFlushGroup empties a group and reopens it so that the following Add calls refill it.
 */
#include <algorithm>

#include "c4d/c4d_dialog.h"
#include "c4d/c4d_plugin.h"

// Returns false when no host is attached or the host does not open the dialog.
Bool GeDialog::Open(Int32 type, Int32 pluginId, Int32 x, Int32 y, Int32 w, Int32 h) {
    C4DHostApi* host = GetC4DHost();
    return host && host->OpenDialog(this);
}

Bool GeDialog::GroupBegin(Int32 id, const String& title, Int32 columns) {
    // Add appends, so back() is the new element; the group then stays the parent of every element
    // added until its GroupEnd.
    Add(DialogElementKind::Group, id, title);
    m_elements.back().columns = columns;
    m_open_groups.push_back(id);
    return true;
}

Bool GeDialog::ScrollGroupBegin(Int32 id, Int32 flags, Int32 minHeight) {
    Add(DialogElementKind::ScrollGroup, id, String());
    // Only the vertical-scroll bit of flags is kept.
    m_elements.back().scrollVertical = (flags & SCROLLGROUP_VERT) != 0;
    m_elements.back().minHeight = minHeight;
    m_open_groups.push_back(id);
    return true;
}

Bool GeDialog::AddBitmapButton(Int32 id, const String& tooltip, Int32 iconType, Int32 size,
                               Bool actsAsButton) {
    Add(DialogElementKind::BitmapButton, id, tooltip);
    m_elements.back().iconType = iconType;
    m_elements.back().size = size;
    m_elements.back().actsAsButton = actsAsButton;
    return true;
}

Bool GeDialog::TabGroupBegin(Int32 id) {
    Add(DialogElementKind::TabGroup, id, String());
    m_open_groups.push_back(id);
    return true;
}

Bool GeDialog::GroupEnd() {
    // An unbalanced call returns false and leaves the stack as it is.
    if (m_open_groups.empty()) return false;
    m_open_groups.pop_back();
    return true;
}

Bool GeDialog::Add(DialogElementKind kind, Int32 id, const String& text) {
    DialogElement e;
    e.kind = kind;
    e.id = id;
    e.text = text;
    // 0 marks a top-level element, and Children(0) lists those elements.
    e.parent = m_open_groups.empty() ? 0 : m_open_groups.back();
    m_elements.push_back(e);
    return true;
}

DialogElement* GeDialog::FindMutable(Int32 id) {
    for (auto& e : m_elements)
        if (e.id == id && e.kind != DialogElementKind::Separator) return &e;
    return nullptr;
}

const DialogElement* GeDialog::Find(Int32 id) const {
    // Reuses the mutable lookup and hands the result back as const.
    return const_cast<GeDialog*>(this)->FindMutable(id);
}

std::vector<const DialogElement*> GeDialog::Children(Int32 group) const {
    std::vector<const DialogElement*> out;
    for (const auto& e : m_elements)
        if (e.parent == group) out.push_back(&e);
    return out;
}

Bool GeDialog::LayoutFlushGroup(Int32 id) {
    // Everything whose chain of parents reaches the group goes.
    std::vector<Int32> doomed{id};
    // Uses an index because doomed grows while it is walked. Only kinds ordered up to ScrollGroup
    // in DialogElementKind count as nested groups, and id 0 is skipped because it would match
    // top-level elements. For example, if group 10 holds group 20 and 20 holds button 30, doomed
    // becomes {10, 20}; elements 20 and 30 are erased because their parents are doomed, and
    // element 10 stays.
    for (size_t i = 0; i < doomed.size(); ++i)
        for (const auto& e : m_elements)
            if (e.parent == doomed[i] && e.kind <= DialogElementKind::ScrollGroup && e.id != 0)
                doomed.push_back(e.id);
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(),
                                    [&](const DialogElement& e) {
                                        return std::find(doomed.begin(), doomed.end(), e.parent) !=
                                               doomed.end();
                                    }),
                     m_elements.end());
    return LayoutOpen(id);
}

Bool GeDialog::LayoutOpen(Int32 id) {
    // Discards all open groups so that the following Adds go into id, even after unbalanced Begin
    // calls.
    m_open_groups.assign(1, id);
    return true;
}

Bool GeDialog::HideElement(Int32 id, Bool hide) {
    DialogElement* e = FindMutable(id);
    if (e) e->hidden = hide;
    // False when no element other than a separator has the id.
    return e != nullptr;
}

Bool GeDialog::SetBool(Int32 id, Bool value) {
    DialogElement* e = FindMutable(id);
    if (e) e->value = value;
    return e != nullptr;
}

Bool GeDialog::GetBool(Int32 id) const {
    const DialogElement* e = Find(id);
    // An unknown id also reads as false.
    return e && e->value;
}

Bool GeDialog::SetTextColor(Int32 id, const Vector& color) {
    DialogElement* e = FindMutable(id);
    if (e) e->color = color;
    return e != nullptr;
}
