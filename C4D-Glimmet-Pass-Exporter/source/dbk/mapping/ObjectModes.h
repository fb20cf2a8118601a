// Which scene objects take part in the passes and how: not mappable, static or dynamic; whether an
// object deforms; whether the camera sees it; how many static objects a generator makes now.
#pragma once

#include <set>

#include "c4d/c4d_nodes.h"

namespace dbk {

inline constexpr Int32 kModeNone = 0;
inline constexpr Int32 kModeStatic = 1;
inline constexpr Int32 kModeDynamic = 2;

Int32 GetObjectMode(BaseObject* op);
bool IsDeformedObject(BaseObject* op, bool alwaysChildren);
bool IsSeenByCamera(BaseObject* op);
Int32 CountVirtualObjects(BaseObject* op, bool recurse);

/// True while a mapping update runs.
bool IsUpdateMappingDataRunning();

/// The running flag and the set of objects found deforming, for the time of one mapping update: set by
/// the constructor, cleared by the destructor, whichever way the run ends.
class MappingRunScope {
  public:
    explicit MappingRunScope(std::set<BaseObject*>* deforming);
    ~MappingRunScope();
    MappingRunScope(const MappingRunScope&) = delete;
    MappingRunScope& operator=(const MappingRunScope&) = delete;
};

}  // namespace dbk
