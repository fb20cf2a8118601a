// Dialogs of the 3D host. A dialog builds its layout through these calls; the host keeps the elements
// it was given (kind, ID, text, hidden flag, value), opens the dialog and delivers button presses.
#pragma once

#include <vector>

#include "c4d/c4d_container.h"

inline constexpr Int32 DLG_TYPE_ASYNC = 20;

enum class DialogElementKind : Int32 { Group, TabGroup, Button, Text, Checkbox, BitmapButton, Separator };

struct DialogElement {
    DialogElementKind kind = DialogElementKind::Group;
    Int32 id = 0;
    String text;  // title, label or tooltip
    Int32 parent = 0;
    bool hidden = false;
    bool value = false;
    Vector color;
};

class GeDialog {
  public:
    virtual ~GeDialog() = default;
    virtual Bool CreateLayout() { return true; }
    virtual Bool Command(Int32 id) { return true; }
    /// False lets the dialog close.
    virtual Bool AskClose() { return false; }

    /// Opens the dialog through the host (it calls CreateLayout).
    Bool Open(Int32 type, Int32 pluginId, Int32 x, Int32 y, Int32 w, Int32 h);
    Bool IsOpen() const { return m_open; }
    /// Called by the host.
    void SetOpen(bool open) { m_open = open; }

    void SetTitle(const String& title) { m_title = title; }
    const String& GetTitle() const { return m_title; }
    Bool GroupBegin(Int32 id, const String& title = String());
    Bool TabGroupBegin(Int32 id);
    Bool GroupEnd();
    Bool AddButton(Int32 id, const String& label) { return Add(DialogElementKind::Button, id, label); }
    Bool AddStaticText(Int32 id, const String& text) { return Add(DialogElementKind::Text, id, text); }
    Bool AddCheckbox(Int32 id, const String& label) { return Add(DialogElementKind::Checkbox, id, label); }
    Bool AddBitmapButton(Int32 id, const String& tooltip) {
        return Add(DialogElementKind::BitmapButton, id, tooltip);
    }
    Bool AddSeparatorH() { return Add(DialogElementKind::Separator, 0, String()); }
    /// Removes everything inside a group, so that it can be built again.
    Bool LayoutFlushGroup(Int32 id);
    /// Makes later elements go into this group (after a flush).
    Bool LayoutOpen(Int32 id);
    Bool HideElement(Int32 id, Bool hide);
    Bool SetBool(Int32 id, Bool value);
    Bool GetBool(Int32 id) const;
    Bool SetTextColor(Int32 id, const Vector& color);

    const std::vector<DialogElement>& Elements() const { return m_elements; }
    const DialogElement* Find(Int32 id) const;
    /// Elements directly inside a group, in order.
    std::vector<const DialogElement*> Children(Int32 group) const;

  private:
    Bool Add(DialogElementKind kind, Int32 id, const String& text);
    DialogElement* FindMutable(Int32 id);

    String m_title;
    std::vector<DialogElement> m_elements;
    std::vector<Int32> m_open_groups;
    bool m_open = false;
};
