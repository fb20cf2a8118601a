// Dialogs of the 3D host. A dialog builds its layout through these calls; the host keeps the elements
// it was given (kind, ID, text, hidden flag, value), opens the dialog and delivers button presses.
#pragma once

#include <vector>

#include "c4d/c4d_container.h"

inline constexpr Int32 DLG_TYPE_ASYNC = 20;

// Groups come first: every kind up to ScrollGroup holds elements.
enum class DialogElementKind : Int32 {
    Group,
    TabGroup,
    ScrollGroup,
    Button,
    Text,
    Checkbox,
    BitmapButton,
    Separator
};

struct DialogElement {
    DialogElementKind kind = DialogElementKind::Group;
    Int32 id = 0;
    String text;  // title, label or tooltip
    Int32 parent = 0;
    bool hidden = false;
    bool value = false;
    Vector color;
    Int32 columns = 1;            // groups: their elements fill this many columns, row by row
    bool scrollVertical = false;  // scroll groups
    Int32 minHeight = 0;          // scroll groups: the least height, in points
    Int32 iconType = 0;           // bitmap buttons: the node type whose icon they show
    Int32 size = 0;               // bitmap buttons: forced width and height, in points
    bool actsAsButton = false;    // bitmap buttons: a click is a command
};

// Scroll-group flags.
inline constexpr Int32 SCROLLGROUP_VERT = 1;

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
    /// A group whose elements fill `columns` columns, row by row.
    Bool GroupBegin(Int32 id, const String& title = String(), Int32 columns = 1);
    Bool TabGroupBegin(Int32 id);
    /// A group that scrolls (SCROLLGROUP_VERT: vertically) and is at least `minHeight` points high.
    Bool ScrollGroupBegin(Int32 id, Int32 flags, Int32 minHeight);
    Bool GroupEnd();
    Bool AddButton(Int32 id, const String& label) { return Add(DialogElementKind::Button, id, label); }
    Bool AddStaticText(Int32 id, const String& text) { return Add(DialogElementKind::Text, id, text); }
    Bool AddCheckbox(Int32 id, const String& label) { return Add(DialogElementKind::Checkbox, id, label); }
    /// A button that shows the icon of a node type, `size` points square, with a tooltip.
    Bool AddBitmapButton(Int32 id, const String& tooltip, Int32 iconType, Int32 size, Bool actsAsButton);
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
