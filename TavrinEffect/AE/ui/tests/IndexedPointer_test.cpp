/*
 * Tests how an IndexedPointer stores, restores and resolves its target by identifier.
 * StoredIdentifier round-trips a reference through its serialized bytes and reads back the leading
 * 64-bit value. The other tests build small element trees with TreeFixture and AddChildAt,
 * checking that resolution waits for DeserializePostOps, searches from the top of the owner's
 * tree, and is cleared when the target dies.
 */
#include "ui/IndexedPointer.h"

#include <gtest/gtest.h>

#include <vector>

#include "UITreeTestSupport.h"
#include "ui/BasicDataFacilities.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Serializes into a buffer of exactly kStoredSize bytes and reads the first u64, which the tests
// treat as the stored identifier.
std::uint64_t StoredIdentifier(const IndexedPointer& reference) {
    Bytes bytes(IndexedPointer::kStoredSize);
    OXLD_SerialWriter writer(bytes);
    reference.Serialize(writer);
    OXLD_SerialReader reader(bytes);
    return reader.ReadU64();
}

// Without a target the reference's own identifier is stored, 99 here; once a target is set, the
// target's identifier is stored instead.
TEST(IndexedPointer, StoresItsTargetsIdentifierOrItsOwn) {
    TreeFixture fixture;
    BasicDataFacilities target(&fixture.globalData);
    IndexedPointer reference(&fixture.globalData);
    reference.SetIdentifier(99);
    EXPECT_EQ(StoredIdentifier(reference), 99u);
    reference.SetTarget(&target);
    EXPECT_EQ(StoredIdentifier(reference), target.Identifier());
}

TEST(IndexedPointer, ReadsAnIdentifierAndResolvesItFromTheTopNode) {
    // root -> branch -> owner holds the reference; the target hangs under another branch of the root.
    TreeFixture fixture;
    BasicDataFacilities root(&fixture.globalData);
    auto& branch = AddChildAt<OXBaseUIElement>(root, {});
    auto& owner = AddChildAt<OXBaseUIElement>(branch, {});
    auto& otherBranch = AddChildAt<OXBaseUIElement>(root, {});
    auto& target = AddChildAt<OXBaseUIElement>(otherBranch, {});

    Bytes bytes(IndexedPointer::kStoredSize);
    OXLD_SerialWriter(bytes).WriteU64(target.Identifier());
    IndexedPointer reference(&fixture.globalData);
    reference.SetParent(&owner);
    // A target is set before deserializing so the test can see Deserialize drop it.
    reference.SetTarget(&root);
    OXLD_SerialReader reader(bytes);
    reference.Deserialize(reader);
    EXPECT_EQ(reference.Identifier(), target.Identifier());
    EXPECT_EQ(reference.Target(), nullptr) << "unresolved until the post-ops";
    reference.DeserializePostOps();
    EXPECT_EQ(reference.Target(), &target);

    // Resolution is redone on every DeserializePostOps: an identifier that no element has, or a
    // reference with no owner to climb from, leaves Target null.
    reference.SetIdentifier(target.Identifier() + 1);
    reference.DeserializePostOps();
    EXPECT_EQ(reference.Target(), nullptr) << "an unknown identifier resolves to nothing";
    reference.SetParent(nullptr);
    reference.SetIdentifier(target.Identifier());
    reference.DeserializePostOps();
    EXPECT_EQ(reference.Target(), nullptr) << "a reference without owner resolves to nothing";
}

// Destroying the target clears the reference, so Target does not return the destroyed element.
TEST(IndexedPointer, LosesItsTargetWhenTheTargetGoes) {
    TreeFixture fixture;
    IndexedPointer reference(&fixture.globalData);
    {
        BasicDataFacilities target(&fixture.globalData);
        reference.SetTarget(&target);
    }
    EXPECT_EQ(reference.Target(), nullptr);
}

}  // namespace
