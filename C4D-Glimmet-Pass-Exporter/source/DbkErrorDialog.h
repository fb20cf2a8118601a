// The error check: scene set-ups the passes cannot follow (render instances, animated Boole objects,
// deformers), listed per category, with select and fix actions.
#pragma once

#include <vector>

#include "c4d/c4d_plugin.h"

namespace dbk {

class DbkErrorDialog {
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
    /// The objects of a category (1 to 3) that still exist.
    std::vector<BaseObject*> Objects(Int32 category) const;
    /// "1 Object" or the count followed by " Objects".
    static String CountTitle(size_t count);
    /// The select and fix buttons; true when handled.
    bool Command(Int32 id);
    /// Empties the lists; the dialog may close.
    bool AskClose();
    bool IsOpen() const { return m_open; }
    void Open();

  private:
    void Select(BaseDocument* doc, Int32 category);
    void FixAll(BaseDocument* doc);
    // Entries whose objects have left the document are skipped when read.
    std::vector<BaseObject*> m_lists[3];
    BaseDocument* m_doc = nullptr;
    bool m_open = false;
};

}  // namespace dbk
