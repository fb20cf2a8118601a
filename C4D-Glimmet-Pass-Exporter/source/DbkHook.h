// The scene hook that holds a document's list of named buffers, with add, rename and remove buttons.
#pragma once

#include "c4d/c4d_plugin.h"

namespace dbk {

class DbkHook : public SceneHookData {
  public:
    static NodeData* Alloc() { return new DbkHook; }
    Bool Init(BaseList2D* node) override;
    Bool Message(BaseList2D* node, Int32 type, void* data) override;
    Bool GetDDescription(BaseList2D* node, Description* description, Int32& flags) override;
    static Bool Command(BaseList2D* hook, const DescriptionCommand* command);
};

bool RegisterDbkHook();

/// The document's buffer list, or null when it has no hook or no list.
ListViewData* FindBufferList(BaseDocument* doc);

}  // namespace dbk
