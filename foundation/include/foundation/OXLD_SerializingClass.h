#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "foundation/OXLD_SerialBuffer.h"

// The root of the serializable class tree and the class factory that re-creates objects by the class name
// that begins every serialized object. Each class states its own name (`kClassName`, returned by
// `GetSelfName`): the stored name never depends on how a compiler decorates its run-time type names, so
// g++, clang and mingw builds write and read the same plain names.

/// The global data of one user-interface element tree; the factory passes it unchanged to the
/// constructors of the classes it creates.
struct OX_UIGlobalData;

/// Returns the text after the leading decimal digits of `typeName` (stored names of old builds may carry
/// the length prefix of a run-time type name: "13DataContainer" gives "DataContainer"). Text without
/// digits comes back unchanged, text of digits only as its empty end.
std::string_view DecryptClassName(std::string_view typeName);

/// Base of every serializable object. Its serialized form is the class name and one
/// zero byte; subclasses append their data after it. Not thread-safe.
class OXLD_SerializingClass {
  public:
    static constexpr std::string_view kClassName = "OXLD_SerializingClass";

    OXLD_SerializingClass() = default;
    /// Virtual so that the owners of factory-made objects delete the whole object.
    virtual ~OXLD_SerializingClass() = default;
    OXLD_SerializingClass(const OXLD_SerializingClass&) = delete;
    OXLD_SerializingClass& operator=(const OXLD_SerializingClass&) = delete;

    /// The class name of the most derived class; every class that can be stored overrides it.
    virtual std::string_view GetSelfName() const { return kClassName; }
    virtual void SerializePostOps() {}
    /// Bytes that `Serialize` writes: the name and its zero.
    virtual std::size_t SerializeGetSize() const { return GetSelfName().size() + 1; }
    /// Writes the name and its zero.
    virtual void Serialize(OXLD_SerialWriter& writer) const { writer.WriteText(GetSelfName()); }
    /// Skips as many bytes as this object's name and its zero take, without comparing them (the factory
    /// chose the class by that name). Throws `OXLD_SerializeError` when they are not there.
    virtual void Deserialize(OXLD_SerialReader& reader) { reader.Skip(GetSelfName().size() + 1); }
    virtual void DeserializePostOps() {}

    // The distributed forms; each forwards to its plain twin unless a class overrides it.
    virtual void SerializePostOpsDistributed() { SerializePostOps(); }
    virtual std::size_t SerializeGetSizeDistributed() const { return SerializeGetSize(); }
    virtual void SerializeDistributed(OXLD_SerialWriter& writer) const { Serialize(writer); }
    virtual void DeserializeDistributed(OXLD_SerialReader& reader) { Deserialize(reader); }
    virtual void DeserializePostOpsDistributed() { DeserializePostOps(); }
    virtual bool IsDistributed() const { return false; }

    /// The parent in the tree: the node that owns this object as a child or friend reference; null for a
    /// root and after construction. Not owned.
    OXLD_SerializingClass* Parent() const { return m_parent; }
    void SetParent(OXLD_SerializingClass* parent) { m_parent = parent; }

    /// Copy mode of the factory: takes the parent pointer of `source`.
    void CopyClassData(const OXLD_SerializingClass& source) { m_parent = source.m_parent; }

  private:
    OXLD_SerializingClass* m_parent = nullptr;
};

/// Modes of the class factory.
enum class OXLD_ClassDataMode : int {
    Create = 0,  ///< make a new object of the named class
    Copy = 1,    ///< copy the named class's data from a source object to a target object
};

/// One class the factory knows: its stored name, how to make one and how to copy its data.
struct OXLD_ClassEntry {
    std::string_view name;
    std::unique_ptr<OXLD_SerializingClass> (*create)(OX_UIGlobalData* globalData);
    void (*copy)(OXLD_SerializingClass& target, const OXLD_SerializingClass& source);
};

/// Makes a `T` with the global data (a table row's `create`).
template <class T>
std::unique_ptr<OXLD_SerializingClass> OXLD_CreateClass(OX_UIGlobalData* globalData) {
    return std::make_unique<T>(globalData);
}

/// Copies `T`'s data when both objects are `T`s; does nothing otherwise (a table row's `copy`).
template <class T>
void OXLD_CopyClass(OXLD_SerializingClass& target, const OXLD_SerializingClass& source) {
    auto* to = dynamic_cast<T*>(&target);
    const auto* from = dynamic_cast<const T*>(&source);
    if (to != nullptr && from != nullptr) {
        to->CopyClassData(*from);
    }
}

/// The factory's row for the base class: a bare object with no parent.
extern const OXLD_ClassEntry kSerializingClassEntry;

/// The class factory over a table of classes.
/// - Create: `name` is compared byte for byte with the table's names in order; a match returns a new
///   object made with the global data; an unknown name returns null, which every reader must refuse.
/// - Copy: leading digits of `name` are skipped; for a known class its data are copied from `source` to
///   `target` (both must be given and of that class, else nothing happens). Returns null.
/// - Any other mode does nothing and returns null.
std::unique_ptr<OXLD_SerializingClass> _GetClassData(std::span<const OXLD_ClassEntry> classes,
                                                     OX_UIGlobalData* globalData, std::string_view name,
                                                     int mode, OXLD_SerializingClass* target,
                                                     const OXLD_SerializingClass* source);
