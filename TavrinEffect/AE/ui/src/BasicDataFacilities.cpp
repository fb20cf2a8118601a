/*
 * The node of the user-interface element tree. It owns its children, keeps friend references
 * (IndexedPointer objects it owns) to other nodes, lists guests it hosts without owning them, and
 * records the referrers that point at it. Serialization writes each node as one block: base-class
 * data, identifier, child, friend and guest counts, reserved bytes, then the children's blocks and
 * the live friend references. Reading restores the block into fresh lists, and DeserializePostOps
 * then resolves friends and re-links the tree. Destruction settles children, friends, referrers,
 * guests and host in that order.
 */
#include "ui/BasicDataFacilities.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "ui/UIClassFactory.h"

namespace {

// The smallest stored child: a one-character name, its zero and the node header.
constexpr std::size_t kMinChildBlockSize = 2 + BasicDataFacilities::kNodeHeaderSize;
// Zero bytes closing the node header after the three counts: written as zeros and skipped on read.
constexpr std::size_t kReservedHeaderBytes = 4;

// Linear search by address; `&*` lets it work on lists of unique_ptr and of raw pointers alike.
// Gives the first match, or -1 when the item is absent.
template <class List, class Item>
std::int32_t IndexOf(const List& list, const Item* item) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (&*list[i] == item) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

// Position -1 means last, -2 one place earlier, -3 one place later, and anything else is an
// absolute index. The result is clamped, so current 0 with -2 gives 0, count 5 with 9 gives 4, and
// any other negative gives 0.
std::int32_t ReorderTarget(std::int32_t current, std::int32_t position, std::int32_t count) {
    std::int32_t target = position;
    if (position == -1) {
        target = count - 1;
    } else if (position == -2) {
        target = current - 1;
    } else if (position == -3) {
        target = current + 1;
    }
    // The caller has found the node, so count is at least 1 and the range is never empty.
    return std::clamp(target, 0, count - 1);
}

}  // namespace

// The identifier made here is replaced by CopyClassData or Deserialize.
BasicDataFacilities::BasicDataFacilities(OX_UIGlobalData* globalData)
    : m_globalData(globalData), m_identifier(GenerateUniqueNumber()) {}

BasicDataFacilities::~BasicDataFacilities() {
    // Children first, so references among them are settled while this node still stands.
    auto children = std::move(m_children);
    // The list is moved out first, so a child's destructor that reaches back sees this node with
    // no children.
    children.clear();
    // Each friend target other than this node drops its own references to this node, since
    // RemoveFriend matches on the target.
    for (const auto& reference : m_friends) {
        BasicDataFacilities* target = reference->Target();
        if (target != nullptr && target != this) {
            target->RemoveFriendNotify(this);
        }
    }
    m_friends.clear();
    // Pointers elsewhere that target this node are nulled rather than left dangling;
    // StoredFriendCount and the writers then skip them.
    for (IndexedPointer* reference : m_referrers) {
        reference->m_target = nullptr;
    }
    // Guests still hosted here lose their host, then this node's own host drops it from its guest
    // list.
    UnlinkGuests();
    if (m_host != nullptr) {
        auto& hostGuests = m_host->m_guests;
        hostGuests.erase(std::remove(hostGuests.begin(), hostGuests.end(), this), hostGuests.end());
    }
}

std::uint64_t BasicDataFacilities::GenerateUniqueNumber() {
    // Wall-clock milliseconds in bits 63..16 and 16 pseudo-random bits below, as every identifier of the
    // library is made.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return (static_cast<std::uint64_t>(milliseconds) << 16) |
           (static_cast<std::uint64_t>(std::rand()) & 0xFFFF);
}

// Null when there is no parent or the parent is not a tree node.
BasicDataFacilities* BasicDataFacilities::ParentNode() const {
    return dynamic_cast<BasicDataFacilities*>(Parent());
}

// Removes every occurrence of the reference, not just the first.
void BasicDataFacilities::ForgetReferrer(IndexedPointer* reference) {
    m_referrers.erase(std::remove(m_referrers.begin(), m_referrers.end(), reference), m_referrers.end());
}

void BasicDataFacilities::UnlinkGuests() {
    for (BasicDataFacilities* guest : m_guests) {
        // A guest that has since taken another host keeps it.
        if (guest->m_host == this) {
            guest->m_host = nullptr;
        }
    }
    m_guests.clear();
}

// Null is refused with -1; otherwise the result is the index of the new child, which is always the
// last. The reference is taken before the move empties `node`.
std::int32_t BasicDataFacilities::AddChild(std::unique_ptr<BasicDataFacilities> node) {
    if (node == nullptr) {
        return -1;
    }
    BasicDataFacilities& child = *node;
    m_children.push_back(std::move(node));
    child.SetParent(this);
    child.ForwardLinkChild();
    return ChildCount() - 1;
}

// A node that is not a child is ignored.
void BasicDataFacilities::DeleteChild(BasicDataFacilities* node) {
    const std::int32_t index = IndexOf(m_children, node);
    if (index < 0) {
        return;
    }
    // Out of the list before it is destroyed: its destructor may reach back into this node.
    std::unique_ptr<BasicDataFacilities> doomed = std::move(m_children[index]);
    m_children.erase(m_children.begin() + index);
}

// Only the one node moves; the others keep their order. For example, A B C D with B moved to -1:
// target 3, rotate over [1,4) gives A C D B.
void BasicDataFacilities::ReorderChild(BasicDataFacilities* node, std::int32_t position) {
    const std::int32_t current = IndexOf(m_children, node);
    if (current < 0) {
        return;
    }
    const std::int32_t target = ReorderTarget(current, position, ChildCount());
    auto first = m_children.begin();
    if (target < current) {
        std::rotate(first + target, first + current, first + current + 1);
    } else if (target > current) {
        std::rotate(first + current, first + current + 1, first + target + 1);
    }
}

// The reference records the target's identifier as well as its address. Adding the same node twice
// makes two references; the result is the new reference's index.
std::int32_t BasicDataFacilities::AddFriend(BasicDataFacilities* node) {
    if (node == nullptr) {
        return -1;
    }
    auto reference = std::make_unique<IndexedPointer>(m_globalData);
    reference->SetParent(this);
    reference->SetIdentifier(node->Identifier());
    reference->SetTarget(node);
    m_friends.push_back(std::move(reference));
    return FriendCount() - 1;
}

// Removes only the first reference to `node`; nothing happens when there is none.
void BasicDataFacilities::RemoveFriend(BasicDataFacilities* node) {
    auto found = std::find_if(m_friends.begin(), m_friends.end(),
                              [node](const auto& reference) { return reference->Target() == node; });
    if (found != m_friends.end()) {
        std::unique_ptr<IndexedPointer> doomed = std::move(*found);
        m_friends.erase(found);
    }
}

void BasicDataFacilities::RemoveFriendNotify(BasicDataFacilities* node) {
    RemoveFriend(node);
}

// Null and this node itself are refused. A node that is already a guest gives back its existing
// index without being linked again.
std::int32_t BasicDataFacilities::AddGuest(BasicDataFacilities* node) {
    if (node == nullptr || node == this) {
        return -1;
    }
    const std::int32_t index = IndexOf(m_guests, node);
    if (index >= 0) {
        return index;
    }
    m_guests.push_back(node);
    node->m_host = this;
    node->ForwardLinkChild();
    return GuestCount() - 1;
}

void BasicDataFacilities::RemoveAllGuests() {
    UnlinkGuests();
}

// Depth-first, this node before its children, returning the first match; guests and friends are
// not searched.
BasicDataFacilities* BasicDataFacilities::FindByUID(std::uint64_t identifier) {
    if (m_identifier == identifier) {
        return this;
    }
    for (const auto& child : m_children) {
        if (BasicDataFacilities* found = child->FindByUID(identifier)) {
            return found;
        }
    }
    return nullptr;
}

// Renews the identifier of every node in the subtree, children included.
void BasicDataFacilities::RegenerateUIDs() {
    m_identifier = GenerateUniqueNumber();
    for (const auto& child : m_children) {
        child->RegenerateUIDs();
    }
}

// Reaches down through children and guests alike; the base node links nothing of its own.
void BasicDataFacilities::ForwardLinkChild() {
    ForEachChildAndGuest([](BasicDataFacilities& node) { node.ForwardLinkChild(); });
}

void BasicDataFacilities::GeneralSetup() {
    ForEachChildAndGuest([](BasicDataFacilities& node) { node.GeneralSetup(); });
}

void BasicDataFacilities::GeneralSetdown() {
    ForEachChildAndGuest([](BasicDataFacilities& node) { node.GeneralSetdown(); });
}

// The identifier is copied too, so the copy answers FindByUID for the source's identifier.
// Children, friends and guests are not copied.
void BasicDataFacilities::CopyClassData(const BasicDataFacilities& source) {
    m_globalData = source.m_globalData;
    m_identifier = source.m_identifier;
    m_flags = source.m_flags;
}

// Serialization -----------------------------------------------------------------------------------------

std::int32_t BasicDataFacilities::StoredFriendCount() const {
    // This count must match what SerializeChildren writes, so the size, the stored count and the
    // bytes agree.
    if (!m_flags.serializeFriends) {
        return 0;
    }
    // A reference whose target is gone has nothing to name: it is left out.
    return static_cast<std::int32_t>(std::count_if(
        m_friends.begin(), m_friends.end(), [](const auto& reference) { return reference->Target(); }));
}

// Base data plus header, each stored child's block, and kStoredSize per live friend. With no
// children and two live friends the size is base + header + 2 × kStoredSize. In distributed mode,
// children that are distributed add nothing.
std::size_t BasicDataFacilities::BlockSize(bool distributed) const {
    std::size_t size = OXLD_SerializingClass::SerializeGetSize() + kNodeHeaderSize;
    if (m_flags.serializeChildren) {
        for (const auto& child : m_children) {
            if (!distributed) {
                size += child->SerializeGetSize();
            } else if (!child->IsDistributed()) {
                size += child->SerializeGetSizeDistributed();
            }
        }
    }
    return size + IndexedPointer::kStoredSize * static_cast<std::size_t>(StoredFriendCount());
}

// Field order must match Deserialize: base data, identifier, child count, friend count, guest
// count, reserved zeros, children, friends.
void BasicDataFacilities::WriteBlock(OXLD_SerialWriter& writer, bool distributed) const {
    OXLD_SerializingClass::Serialize(writer);
    writer.WriteU64(m_identifier);
    if (distributed) {
        writer.WriteI32(static_cast<std::int32_t>(
            std::count_if(m_children.begin(), m_children.end(),
                          [](const auto& child) { return !child->IsDistributed(); })));
    } else {
        writer.WriteI32(ChildCount());
    }
    writer.WriteI32(StoredFriendCount());
    // Guests are never written, so the distributed count is 0 and the plain count is only
    // restated.
    writer.WriteI32(distributed ? 0 : GuestCount());
    writer.WriteZeros(kReservedHeaderBytes);
    if (distributed) {
        SerializeChildrenDistributed(writer);
    } else {
        SerializeChildren(writer);
    }
}

std::size_t BasicDataFacilities::SerializeGetSize() const {
    return BlockSize(false);
}

std::size_t BasicDataFacilities::SerializeGetSizeDistributed() const {
    return BlockSize(true);
}

void BasicDataFacilities::Serialize(OXLD_SerialWriter& writer) const {
    WriteBlock(writer, false);
}

void BasicDataFacilities::SerializeDistributed(OXLD_SerialWriter& writer) const {
    WriteBlock(writer, true);
}

void BasicDataFacilities::SerializeChildren(OXLD_SerialWriter& writer) const {
    if (m_flags.serializeChildren) {
        for (const auto& child : m_children) {
            child->Serialize(writer);
        }
    }
    if (m_flags.serializeFriends) {
        for (const auto& reference : m_friends) {
            if (reference->Target() != nullptr) {
                reference->Serialize(writer);
            }
        }
    }
}

void BasicDataFacilities::SerializeChildrenDistributed(OXLD_SerialWriter& writer) const {
    if (m_flags.serializeChildren) {
        for (const auto& child : m_children) {
            if (!child->IsDistributed()) {
                child->SerializeDistributed(writer);
            }
        }
    }
    if (m_flags.serializeFriends) {
        for (const auto& reference : m_friends) {
            if (reference->Target() != nullptr) {
                reference->Serialize(writer);
            }
        }
    }
}

// Friend references are prepared before the children and guests.
void BasicDataFacilities::SerializePostOps() {
    for (const auto& reference : m_friends) {
        reference->SerializePostOps();
    }
    ForEachChildAndGuest([](BasicDataFacilities& node) { node.SerializePostOps(); });
}

void BasicDataFacilities::Deserialize(OXLD_SerialReader& reader) {
    OXLD_SerializingClass::Deserialize(reader);
    m_identifier = reader.ReadU64();
    StoredCounts counts;
    // Each count is read with the least bytes one item takes, or 0 when that kind is not read
    // back.
    counts.children = reader.ReadCount(m_flags.deserializeChildren ? kMinChildBlockSize : 0, "child");
    counts.friends = reader.ReadCount(m_flags.deserializeFriends ? IndexedPointer::kStoredSize : 0, "friend");
    // The guests are re-created by the constructor; the stored count only restates them.
    reader.ReadCount(0, "guest");
    reader.Skip(kReservedHeaderBytes);
    DeserializeChildren(reader, counts);
}

// CreateStoredNode reads the class name without moving the reader, so the child's own Deserialize
// reads its whole block. If reading throws, the unique_ptr frees the child.
std::unique_ptr<BasicDataFacilities> BasicDataFacilities::ReadChild(OXLD_SerialReader& reader) {
    std::unique_ptr<BasicDataFacilities> child = CreateStoredNode(m_globalData, reader);
    child->SetParent(this);
    child->Deserialize(reader);
    return child;
}

// The references are built in a local list, so m_friends is replaced only after every one has been
// read.
void BasicDataFacilities::ReadFriends(OXLD_SerialReader& reader, std::int32_t count) {
    std::vector<std::unique_ptr<IndexedPointer>> references;
    references.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto reference = std::make_unique<IndexedPointer>(m_globalData);
        reference->SetParent(this);
        reference->Deserialize(reader);
        references.push_back(std::move(reference));
    }
    m_friends = std::move(references);
}

void BasicDataFacilities::DeserializeChildren(OXLD_SerialReader& reader, const StoredCounts& counts) {
    OXLD_SerialLevel level(reader);
    if (m_flags.deserializeChildren) {
        // Read into a new list: a refused child leaves the present children in place.
        std::vector<std::unique_ptr<BasicDataFacilities>> children;
        children.reserve(static_cast<std::size_t>(counts.children));
        for (std::int32_t i = 0; i < counts.children; ++i) {
            children.push_back(ReadChild(reader));
        }
        // The old children are destroyed when `children` leaves scope, after the new list is in
        // place.
        std::swap(m_children, children);
    }
    if (m_flags.deserializeFriends) {
        ReadFriends(reader, counts.friends);
    }
}

// Children resolve first, then this node's friend references, then the links are forwarded through
// the whole subtree.
void BasicDataFacilities::DeserializePostOps() {
    for (const auto& child : m_children) {
        child->DeserializePostOps();
    }
    for (const auto& reference : m_friends) {
        reference->DeserializePostOps();
    }
    ForwardLinkChild();
}
