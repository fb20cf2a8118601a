#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/OXLD_SerializingClass.h"
#include "ui/IndexedPointer.h"
#include "ui/OX_UIGlobalData.h"

/// A node of an element tree: owned children, owned friend references, guests (linked, not owned) and a
/// 64-bit identifier. Serialized block, little-endian:
///   name and zero (n + 1) | identifier u64 | children i32 | friends i32 | guests i32 | 4 zero bytes |
///   the children's blocks (when serialize-children is set) | each friend's target identifier u64 (when
///   serialize-friends is set)
/// Not thread-safe: a tree belongs to the thread that handles its port's events.
class BasicDataFacilities : public OXLD_SerializingClass {
  public:
    static constexpr std::string_view kClassName = "BasicDataFacilities";
    /// Bytes of a node's block after its name and zero.
    static constexpr std::size_t kNodeHeaderSize = 24;

    /// The four serialization switches of a node.
    struct SerializationFlags {
        std::uint8_t serializeChildren = 0;
        std::uint8_t deserializeChildren = 0;
        std::uint8_t serializeFriends = 1;
        std::uint8_t deserializeFriends = 1;
    };

    /// The counts a stored block gives before its children and friends.
    struct StoredCounts {
        std::int32_t children = 0;
        std::int32_t friends = 0;
    };

    /// A fresh identifier, no parent, no host, empty lists.
    explicit BasicDataFacilities(OX_UIGlobalData* globalData);
    /// Deletes the children and friend references; the target of each friend reference drops its own
    /// reference back to this node; references to this node lose their target; guests survive.
    ~BasicDataFacilities() override;

    std::string_view GetSelfName() const override { return kClassName; }
    void SerializePostOps() override;
    std::size_t SerializeGetSize() const override;
    void Serialize(OXLD_SerialWriter& writer) const override;
    /// Reads the block; throws `OXLD_SerializeError` on a truncated block, a negative count, a count
    /// larger than the bytes left can hold, a child class the factory does not know, or nesting too deep.
    void Deserialize(OXLD_SerialReader& reader) override;
    /// Post-ops of the children and friend references, then `ForwardLinkChild`.
    void DeserializePostOps() override;
    std::size_t SerializeGetSizeDistributed() const override;
    void SerializeDistributed(OXLD_SerialWriter& writer) const override;

    virtual void ForwardLinkChild();
    /// Deletes the first friend reference whose target is `node`.
    virtual void RemoveFriendNotify(BasicDataFacilities* node);
    /// New identifiers for this node and all its children, recursively.
    virtual void RegenerateUIDs();
    virtual void SerializeChildren(OXLD_SerialWriter& writer) const;
    virtual void SerializeChildrenDistributed(OXLD_SerialWriter& writer) const;
    virtual void DeserializeChildren(OXLD_SerialReader& reader, const StoredCounts& counts);
    /// Passes the call to all children, then all guests.
    virtual void GeneralSetup();
    virtual void GeneralSetdown();

    /// Takes ownership of `node` as the last child and links it; returns its index.
    std::int32_t AddChild(std::unique_ptr<BasicDataFacilities> node);
    /// Deletes `node` when it is a child; later children move up one place.
    void DeleteChild(BasicDataFacilities* node);
    /// Moves a child to `position`: -1 last, -2 one place forward, -3 one place back; clamped to the
    /// list. Nothing happens for a node that is not a child.
    void ReorderChild(BasicDataFacilities* node, std::int32_t position);
    /// Appends a reference to `node`; returns its index.
    std::int32_t AddFriend(BasicDataFacilities* node);
    void RemoveFriend(BasicDataFacilities* node);
    /// Adds `node` as a guest (not owned) unless it is one; returns its index.
    std::int32_t AddGuest(BasicDataFacilities* node);
    /// Empties the guest list; the guests survive and lose this node as host.
    void RemoveAllGuests();
    /// This node or the first of its descendants (depth first, children only) with the identifier.
    BasicDataFacilities* FindByUID(std::uint64_t identifier);
    static std::uint64_t GenerateUniqueNumber();

    OX_UIGlobalData* GlobalData() const { return m_globalData; }
    std::uint64_t Identifier() const { return m_identifier; }
    void SetIdentifier(std::uint64_t identifier) { m_identifier = identifier; }
    SerializationFlags& Flags() { return m_flags; }
    const SerializationFlags& Flags() const { return m_flags; }
    /// The parent when it is a node, else null.
    BasicDataFacilities* ParentNode() const;
    BasicDataFacilities* Host() const { return m_host; }

    std::int32_t ChildCount() const { return static_cast<std::int32_t>(m_children.size()); }
    BasicDataFacilities* Child(std::int32_t index) const { return m_children.at(index).get(); }
    std::int32_t FriendCount() const { return static_cast<std::int32_t>(m_friends.size()); }
    IndexedPointer* Friend(std::int32_t index) const { return m_friends.at(index).get(); }
    std::int32_t GuestCount() const { return static_cast<std::int32_t>(m_guests.size()); }
    BasicDataFacilities* Guest(std::int32_t index) const { return m_guests.at(index); }

    /// Copy mode of the factory: global data, identifier and serialization flags. The owned lists are
    /// not shared (two owners would delete them twice), nor are the host and guest links.
    void CopyClassData(const BasicDataFacilities& source);

  protected:
    template <class F>
    void ForEachChildAndGuest(F&& call) const {
        for (const auto& child : m_children) {
            call(*child);
        }
        for (BasicDataFacilities* guest : m_guests) {
            call(*guest);
        }
    }

  private:
    friend class IndexedPointer;

    void WriteBlock(OXLD_SerialWriter& writer, bool distributed) const;
    std::size_t BlockSize(bool distributed) const;
    std::int32_t StoredFriendCount() const;
    std::unique_ptr<BasicDataFacilities> ReadChild(OXLD_SerialReader& reader);
    void ReadFriends(OXLD_SerialReader& reader, std::int32_t count);
    void ForgetReferrer(IndexedPointer* reference);
    void UnlinkGuests();

    OX_UIGlobalData* m_globalData;
    std::uint64_t m_identifier;
    SerializationFlags m_flags;
    BasicDataFacilities* m_host = nullptr;
    std::vector<std::unique_ptr<BasicDataFacilities>> m_children;
    std::vector<std::unique_ptr<IndexedPointer>> m_friends;
    std::vector<BasicDataFacilities*> m_guests;
    /// References (of any node) that point here, so that they lose their target when this node goes.
    std::vector<IndexedPointer*> m_referrers;
};
