// The error check: scene set-ups the passes cannot follow (render instances, animated Boole objects,
// deformers), listed per category, with select and fix actions.
#pragma once

#include <vector>

#include "c4d/c4d_dialog.h"
#include "c4d/c4d_plugin.h"

namespace dbk {

class DbkErrorDialog : public GeDialog {
  public:
    static constexpr Int32 kRenderInstances = 1;
    static constexpr Int32 kBooleAnimation = 2;
    static constexpr Int32 kDeformers = 3;

    // Buttons.
    static constexpr Int32 kSelectInstances = 1002;
    static constexpr Int32 kFixAll = 1003;
    static constexpr Int32 kSelectBoole = 1004;
    static constexpr Int32 kSelectDeformers = 1005;
    static constexpr Int32 kCheckForErrors = 1006;

    /// Fills the three lists; level 0 starts at the document's first object and empties them first.
    void FindAllErrors(BaseDocument* doc, BaseObject* first, Int32 level);
    static bool CheckObjectIfAnimBoole(BaseObject* op);
    /// Runs the check on the host's active document.
    void UpdateErrorList();
    bool HasErrors() const;
    /// The objects of a category (1 to 3) that are still in the document.
    std::vector<BaseObject*> Objects(Int32 category, const BaseDocument* doc) const;
    /// "1 Object" or the count followed by " Objects".
    static String CountTitle(size_t count);
    /// The object, select, fix and check buttons.
    Bool Command(Int32 id) override;
    /// Empties the lists; the dialog may close.
    Bool AskClose() override;
    Bool CreateLayout() override;
    /// Opens the dialog, or rebuilds its content when it is open.
    void Open();

    static constexpr Int32 kContent = 1001;
    static constexpr Int32 kScrollToObject = 1007;
    static constexpr Int32 kNoErrors = 1012;
    static constexpr Int32 kTabs = 1016;
    static constexpr Int32 kRow = 1020;

  private:
    void CreateDynamicGroup();
    void CreateDynamicSubGroup(Int32 category, const BaseDocument* doc);
    void ReLayout();
    bool SelectObject(BaseDocument* doc, Int32 id, bool scroll);
    void Select(BaseDocument* doc, Int32 category);
    void FixAll(BaseDocument* doc);
    // Links to the listed objects: an entry whose object has left the document no longer resolves and is
    // skipped. The dialog keeps no document of its own; it acts on the host's active one.
    std::vector<BaseLink> m_lists[3];
};

}  // namespace dbk
