#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/OXLD_SerializingClass.h"
#include "ui/BasicDataFacilities.h"

/// The classes a stored element tree can name, in the factory's order: "OXLD_SerializingClass",
/// "IndexedPointer", "BasicDataFacilities", "DataContainer", "SimpleBox". No other class can be
/// re-created from a buffer.
std::span<const OXLD_ClassEntry> UITreeClasses();

/// The class factory of the element tree (see `_GetClassData`): in create mode a new object of the named
/// class made with the global data, or null for any other name; in copy mode the class's data from
/// `source` to `target`.
std::unique_ptr<OXLD_SerializingClass> GetClassData(OX_UIGlobalData* globalData, std::string_view name,
                                                    int mode, OXLD_SerializingClass* target,
                                                    const OXLD_SerializingClass* source);
std::unique_ptr<OXLD_SerializingClass> GetClassData(OX_UIGlobalData* globalData, std::string_view name,
                                                    int mode);

/// Makes the node whose class name stands at the reader's position (the reader does not move). Throws
/// `OXLD_SerializeError` when the name has no terminating zero, the factory does not know it, or the
/// class is not a tree node.
std::unique_ptr<BasicDataFacilities> CreateStoredNode(OX_UIGlobalData* globalData,
                                                      const OXLD_SerialReader& reader);

/// The outcome of reading a stored tree: the tree, or a message saying why the bytes were refused.
struct UITreeReadResult {
    std::unique_ptr<BasicDataFacilities> root;
    std::string error;
    /// Bytes the tree took from the start of the buffer.
    std::size_t bytesRead = 0;

    bool Ok() const { return root != nullptr; }
};

/// Serializes the tree under `root` (after its `SerializePostOps`) into a new buffer of exactly
/// `SerializeGetSize` bytes.
std::vector<std::uint8_t> WriteElementTree(BasicDataFacilities& root);

/// Rebuilds a tree from stored bytes: the root's class from its stored name, its block, then
/// `DeserializePostOps` so friend references resolve. Refused input leaves nothing half-built behind.
UITreeReadResult ReadElementTree(OX_UIGlobalData* globalData, std::span<const std::uint8_t> bytes);
