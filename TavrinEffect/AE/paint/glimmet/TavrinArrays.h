// The growable arrays of the glimmet engine: node lists, query results and per-caller scratch, all on
// OX_Vector with the grow steps the lookups expect.
#pragma once

#include "foundation/OX_Vector.h"

/// Sample pointers, growing by Step.
template <class T, int Step>
class TavrinRefArray : public OX_Vector<T*> {
  public:
    TavrinRefArray() { this->growStep = Step; }
    explicit TavrinRefArray(OXLD_CrossMemHandler* handler) : OX_Vector<T*>(handler, Step) {}
};

/// Plain values (polygon indices), growing by Step.
template <class T, int Step>
class TavrinValueArray : public OX_Vector<T> {
  public:
    TavrinValueArray() { this->growStep = Step; }
};

/// Pointers with a large grow step (visited-node lists).
template <class T, int Step>
class OX_VectorExtra : public OX_Vector<T> {
  public:
    OX_VectorExtra() { this->growStep = Step; }
};

/// Empties an array for reuse; an array that never had a block first gets one of its grow step.
template <class T>
void ResetArray(OX_Vector<T>& array) {
    if (array.capacity < 0) array.Resize(array.growStep);
    array.size = 0;
    array.count = 0;
}
