#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/OXLD_SerializingClass.h"

class BasicDataFacilities;

/// A reference from one tree node (its owner, held in the parent word) to another by identifier. The
/// target is not owned; when the target is destroyed the reference keeps its identifier and loses its
/// target. Not thread-safe.
class IndexedPointer : public OXLD_SerializingClass {
  public:
    static constexpr std::string_view kClassName = "IndexedPointer";
    /// Bytes of a stored reference: the target's identifier.
    static constexpr std::size_t kStoredSize = 8;

    explicit IndexedPointer(OX_UIGlobalData* globalData);
    ~IndexedPointer() override;

    std::string_view GetSelfName() const override { return kClassName; }
    void SerializePostOps() override {}
    /// A reference is stored as the identifier of its target (its own identifier when it has none).
    std::size_t SerializeGetSize() const override { return kStoredSize; }
    void Serialize(OXLD_SerialWriter& writer) const override;
    /// Reads the identifier; the target stays null until `DeserializePostOps`.
    void Deserialize(OXLD_SerialReader& reader) override;
    /// Walks the owner's parent links to the top node and takes as target the node of the identifier
    /// there (null when no node of the tree has it).
    void DeserializePostOps() override;

    /// The node that holds this reference, or null.
    BasicDataFacilities* Owner() const;
    std::uint64_t Identifier() const { return m_identifier; }
    void SetIdentifier(std::uint64_t identifier) { m_identifier = identifier; }
    BasicDataFacilities* Target() const { return m_target; }
    /// Points the reference at `target` (null: at nothing).
    void SetTarget(BasicDataFacilities* target);

    /// Copy mode of the factory: owner, identifier, target and global data of `source`.
    void CopyClassData(const IndexedPointer& source);

  private:
    friend class BasicDataFacilities;

    OX_UIGlobalData* m_globalData;
    std::uint64_t m_identifier = 0;
    BasicDataFacilities* m_target = nullptr;
};
