// The pass tag: which buffers an object takes part in (and where it is a matte), how its UV-pass and
// ID-pass colours are derived, its reference vectors and its colour IDs.
#pragma once

#include "c4d/c4d_plugin.h"

class DbkTag : public TagData {
  public:
    static NodeData* Alloc() { return new DbkTag; }
    Bool Init(BaseList2D* node) override;
    Bool Read(BaseList2D* node, Int32 level) override;
    Bool Message(BaseList2D* node, Int32 type, void* data) override;
    Bool GetDDescription(BaseList2D* node, Description* description, Int32& flags) override;
    Bool GetDParameter(BaseList2D* node, Int32 id, GeData& t, Int32& flags) override;
    Bool GetDEnabling(BaseList2D* node, Int32 id, const GeData& t) override;
    Bool Draw(BaseTag* tag, BaseObject* op, BaseDraw* bd) override;
    Bool AddToExecution(BaseTag* tag, PriorityList* list) override;
    Int32 Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* bt, Int32 priority,
                  Int32 flags) override;

    /// Recomputes the reference vectors (container 1007).
    static void Update(BaseTag* tag, bool onlyAsExpression);
    /// Hands the tag's colour IDs to the static polygon objects its object generates.
    static void DistributeColorIDs(BaseTag* tag, bool onlyInMode3);

  private:
    Int32 m_lastDirtySum = 0;
};

namespace dbk {

bool RegisterDbkTag();

/// The normalisation box of an object in its own coordinates: half size `r` and centre `c`.
void compute_aabb(BaseObject* op, Vector& r, Vector& c, bool force);

/// The colour of a colour ID and back.
Vector ColorOfId(Int32 id);
Int32 IdOfColor(const Vector& color);

}  // namespace dbk
