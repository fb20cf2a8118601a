/*
 * Checks the UI tree's class factory and its stored binary form. The factory tests look classes up
 * by the names their objects report, create the tree classes in mode 0 and copy class data in mode
 * 1. The stored-tree tests pin one small tree to a hand-written byte listing, read that listing
 * back and rewrite it. They then corrupt, truncate, scramble and over-nest the listing, and
 * ReadElementTree must refuse each bad input with an error message. Every test makes its own
 * TreeFixture, whose global data points at the recording event data.
 */
#include "ui/UIClassFactory.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "UITreeTestSupport.h"
#include "ui/DataContainer.h"
#include "ui/SimpleBox.h"
#include "ui/SimpleCircle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hex pairs; "#" starts a comment that runs to the end of the line.
Bytes Hex(std::string_view text) {
    Bytes bytes;
    std::string digits;
    bool comment = false;
    for (char c : text) {
        // The flag is set on '#' and held until a newline clears it, so hex letters inside a note,
        // such as the "d", "e" and "f" of "identifier", are never taken as digits.
        comment = c == '#' || (comment && c != '\n');
        if (!comment && std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        }
    }
    // Digits are paired in order; a lone last digit is dropped, because i + 1 must still be inside
    // the string.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        // Each pair is parsed in base 16, so "c8" gives 200.
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// A container of two boxes and no friends, with fixed identifiers: the tree whose stored form is pinned.
struct GoldenTree {
    explicit GoldenTree(OX_UIGlobalData* globalData) : root(globalData) {
        // The listing stores the identifier little-endian, so this value appears there as 08 07 06
        // 05 04 03 02 01.
        root.SetIdentifier(0x0102030405060708ull);
        root.SetRect(MakeRect(0, 0, 200, 300));
        // Children are stored in the order they are added.
        SimpleBox& first = AddChildAt<SimpleBox>(root, MakeRect(10, 20, 60, 70));
        first.SetIdentifier(0x1112131415161718ull);
        // The second box has a negative top, so the listing shows -1 as ff ff ff ff. It is also
        // hidden, so the visible word appears with both of its values.
        SimpleBox& second = AddChildAt<SimpleBox>(root, MakeRect(-1, 100, 150, 180));
        second.SetIdentifier(0x2122232425262728ull);
        second.SetVisible(false);
    }

    DataContainer root;
};

// The 166 bytes of `GoldenTree`: header 13 + 25, two box blocks of 9 + 25 + 20 written right after the
// header, then the container's own rectangle and visible byte.
const Bytes kGoldenBytes = Hex(R"(
    44 61 74 61 43 6f 6e 74 61 69 6e 65 72 00   # "DataContainer"
    08 07 06 05 04 03 02 01                      # identifier
    02 00 00 00  00 00 00 00  00 00 00 00        # children 2, friends 0, guests 0
    00 00 00 00                                  # reserved
      53 69 6d 70 6c 65 42 6f 78 00              # "SimpleBox"
      18 17 16 15 14 13 12 11                    # identifier
      00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00   # no children, friends, guests; reserved
      0a 00 00 00  14 00 00 00  3c 00 00 00  46 00 00 00   # top 10 left 20 bottom 60 right 70
      01 00 00 00                                # visible
      53 69 6d 70 6c 65 42 6f 78 00              # "SimpleBox"
      28 27 26 25 24 23 22 21                    # identifier
      00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00   # no children, friends, guests; reserved
      ff ff ff ff  64 00 00 00  96 00 00 00  b4 00 00 00   # top -1 left 100 bottom 150 right 180
      00 00 00 00                                # hidden
    00 00 00 00  00 00 00 00  c8 00 00 00  2c 01 00 00     # top 0 left 0 bottom 200 right 300
    01 00 00 00                                  # visible
)");

// Offsets into the golden bytes, for the faults written over them.
constexpr std::size_t kRootChildCount = 22;
// The child count starts at 14 + 8 = 22: the name with its zero, then the 8-byte identifier. Each
// count is 4 bytes, hence 26 and 30.
constexpr std::size_t kRootFriendCount = 26;
constexpr std::size_t kRootGuestCount = 30;
// 38 is the end of the root's header (22 + 12 count bytes + 4 reserved), which is where the first
// box's name begins.
constexpr std::size_t kFirstBoxName = 38;

void WriteI32At(Bytes& bytes, std::size_t offset, std::int32_t value) {
    // The writer starts at `offset` inside the existing buffer, so the four bytes there are
    // replaced in place, in the same byte order as the listing.
    OXLD_SerialWriter writer(bytes, offset);
    writer.WriteI32(value);
}

const OXBaseUIElement& ElementChild(const BasicDataFacilities& node, int index) {
    // A reference dynamic_cast throws std::bad_cast when the child is not an element, so a wrong
    // type fails the test instead of yielding null.
    return dynamic_cast<const OXBaseUIElement&>(*node.Child(index));
}

TEST(TreeClassFactory, EachStoredClassStatesItsOwnName) {
    TreeFixture fixture;
    struct Case {
        std::unique_ptr<OXLD_SerializingClass> object;
        std::string_view name;
    };
    // Base classes and classes that are not stored must report their own names too, although the
    // factory refuses some of these names below.
    Case cases[] = {
        {std::make_unique<OXLD_SerializingClass>(), "OXLD_SerializingClass"},
        {std::make_unique<IndexedPointer>(&fixture.globalData), "IndexedPointer"},
        {std::make_unique<BasicDataFacilities>(&fixture.globalData), "BasicDataFacilities"},
        {std::make_unique<OXBaseUIElement>(&fixture.globalData), "OXBaseUIElement"},
        {std::make_unique<DataContainer>(&fixture.globalData), "DataContainer"},
        {std::make_unique<SimpleBox>(&fixture.globalData), "SimpleBox"},
        {std::make_unique<SimpleCircle>(&fixture.globalData), "SimpleCircle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.object->GetSelfName(), c.name);
    }
}

TEST(TreeClassFactory, CreatesTheFiveStoredClassesByName) {
    TreeFixture fixture;
    // The factory table has exactly five entries. Each entry must create an object that reports
    // the entry's own name, and every tree node among them must be bound to the fixture's global
    // data.
    ASSERT_EQ(UITreeClasses().size(), 5u);
    for (const OXLD_ClassEntry& entry : UITreeClasses()) {
        auto object = GetClassData(&fixture.globalData, entry.name, 0);
        ASSERT_NE(object, nullptr) << entry.name;
        EXPECT_EQ(object->GetSelfName(), entry.name);
        if (auto* node = dynamic_cast<BasicDataFacilities*>(object.get())) {
            EXPECT_EQ(node->GlobalData(), &fixture.globalData) << entry.name;
        }
    }
    // These names are refused in mode 0. SimpleCircle and OXBaseUIElement report their names above
    // but are not created, and the name with a leading digit and the empty string match nothing.
    for (std::string_view name : {"SimpleCircle", "OXBaseUIElement", "TavrinMainCompUI", "9SimpleBox", ""}) {
        EXPECT_EQ(GetClassData(&fixture.globalData, name, 0), nullptr) << name;
    }
}

TEST(TreeClassFactory, CopyModeCopiesTheNamedClassData) {
    TreeFixture fixture;
    SimpleBox source(&fixture.globalData), target(&fixture.globalData);
    source.SetRect(MakeRect(4, 3, 2, 1));
    // Mode 1 takes a target and a source and returns null rather than a new object. It accepts the
    // leading-digit name that mode 0 refuses, and the source's rectangle must arrive in the
    // target.
    EXPECT_EQ(GetClassData(&fixture.globalData, "9SimpleBox", 1, &target, &source), nullptr);
    EXPECT_EQ(target.Rect(), MakeRect(4, 3, 2, 1));
}

TEST(StoredTree, GoldenBytesOfAContainerOfTwoBoxes) {
    TreeFixture fixture;
    GoldenTree tree(&fixture.globalData);
    ASSERT_EQ(kGoldenBytes.size(), 166u);
    // The computed size must equal the written size of 166 bytes.
    EXPECT_EQ(tree.root.SerializeGetSize(), 166u);
    EXPECT_EQ(WriteElementTree(tree.root), kGoldenBytes);
}

TEST(StoredTree, GoldenBytesReadBackIntoTheSameTree) {
    TreeFixture fixture;
    UITreeReadResult result = ReadElementTree(&fixture.globalData, kGoldenBytes);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.bytesRead, kGoldenBytes.size());
    // The root's class comes from the stored name, so this cast must succeed.
    auto* root = dynamic_cast<DataContainer*>(result.root.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Identifier(), 0x0102030405060708ull);
    EXPECT_EQ(root->Rect(), MakeRect(0, 0, 200, 300));
    ASSERT_EQ(root->ChildCount(), 2);
    EXPECT_EQ(ElementChild(*root, 0).Rect(), MakeRect(10, 20, 60, 70));
    EXPECT_EQ(ElementChild(*root, 1).Identifier(), 0x2122232425262728ull);
    EXPECT_FALSE(ElementChild(*root, 1).IsVisible());
    // Reading links each child back to its parent and gives it the event data through the global
    // data passed to ReadElementTree.
    EXPECT_EQ(ElementChild(*root, 1).Parent(), root);
    EXPECT_EQ(ElementChild(*root, 1).GetEventDataUIp(), &fixture.eventData);
    // Writing the tree that was read must reproduce the listing byte for byte.
    EXPECT_EQ(WriteElementTree(*root), kGoldenBytes);
}

TEST(StoredTree, FriendReferencesResolveAfterTheRoundTrip) {
    TreeFixture fixture;
    GoldenTree tree(&fixture.globalData);
    auto* first = tree.root.Child(0);
    auto* second = tree.root.Child(1);
    {
        // `stranger` lives only inside this block, so its reference has lost its target by the
        // time the tree is written.
        BasicDataFacilities stranger(&fixture.globalData);
        second->AddFriend(first);         // a later child naming an earlier one
        tree.root.AddFriend(second);      // the container naming its child
        tree.root.AddFriend(&stranger);   // a node outside the tree ...
        tree.root.AddFriend(&tree.root);  // and the container itself
    }
    BasicDataFacilities outside(&fixture.globalData);
    first->AddFriend(&outside);  // outside the tree: stored, but cannot resolve

    // Four references are written, each adding kStoredSize: second to first, root to second, root
    // to root, and first to outside.
    const Bytes bytes = WriteElementTree(tree.root);
    // ... whose reference lost its target when it went, so it is left out.
    EXPECT_EQ(bytes.size(), kGoldenBytes.size() + 4 * IndexedPointer::kStoredSize);

    UITreeReadResult result = ReadElementTree(&fixture.globalData, bytes);
    ASSERT_TRUE(result.Ok()) << result.error;
    BasicDataFacilities& root = *result.root;
    // After reading, the root keeps its two resolvable references in their written order, and each
    // is owned by the root.
    ASSERT_EQ(root.FriendCount(), 2);
    EXPECT_EQ(root.Friend(0)->Target(), root.Child(1));
    EXPECT_EQ(root.Friend(1)->Target(), &root);
    EXPECT_EQ(root.Friend(0)->Owner(), &root);
    ASSERT_EQ(root.Child(1)->FriendCount(), 1);
    EXPECT_EQ(root.Child(1)->Friend(0)->Target(), root.Child(0));
    ASSERT_EQ(root.Child(0)->FriendCount(), 1);
    // The reference to the node outside the tree keeps its identifier but has no target.
    EXPECT_EQ(root.Child(0)->Friend(0)->Target(), nullptr);
    EXPECT_EQ(root.Child(0)->Friend(0)->Identifier(), outside.Identifier());
    EXPECT_EQ(WriteElementTree(root).size(), bytes.size() - IndexedPointer::kStoredSize)
        << "the unresolved reference is not written again";
}

TEST(StoredTree, DistributedFormWritesNoGuestCount) {
    TreeFixture fixture;
    GoldenTree tree(&fixture.globalData);
    SimpleBox guest(&fixture.globalData);
    tree.root.AddGuest(&guest);
    // Both forms must have the same size even with a guest, so the guest adds no bytes beyond its
    // count.
    Bytes plain(tree.root.SerializeGetSize()), distributed(tree.root.SerializeGetSizeDistributed());
    ASSERT_EQ(plain.size(), distributed.size());
    OXLD_SerialWriter plainWriter(plain), distributedWriter(distributed);
    tree.root.Serialize(plainWriter);
    tree.root.SerializeDistributed(distributedWriter);
    // Offset 30 holds the root's guest count, which the plain form writes as 1.
    EXPECT_EQ(plain[kRootGuestCount], 1);
    Bytes expected = plain;
    // The distributed form must equal the plain form with only that count set to 0, which makes it
    // identical to the golden listing.
    WriteI32At(expected, kRootGuestCount, 0);
    EXPECT_EQ(distributed, expected);
    EXPECT_EQ(distributed, kGoldenBytes);
}

// Input that must be refused with a message, never read out of bounds or allocated by a stored count.
struct Malformed {
    // Each case has a label for the failure report, the bytes to read, and a part of the message
    // the refusal must contain.
    const char* fault;
    Bytes bytes;
    const char* messagePart;
};

Bytes GoldenWith(std::size_t offset, std::int32_t value) {
    Bytes bytes = kGoldenBytes;
    WriteI32At(bytes, offset, value);
    return bytes;
}

Bytes GoldenWithChildName(std::string_view sameLengthName) {
    Bytes bytes = kGoldenBytes;
    // The new name must be as long as "SimpleBox" so that every later offset still holds.
    std::copy(sameLengthName.begin(), sameLengthName.end(), bytes.begin() + kFirstBoxName);
    return bytes;
}

// A container whose one child is stored under `childName` with a node header and nothing else.
Bytes ContainerWithChild(std::string_view childName) {
    // 200 bytes leave room for any of the child names used here; the buffer is cut to the written
    // length at the end.
    Bytes bytes(200);
    OXLD_SerialWriter writer(bytes);
    writer.WriteText(DataContainer::kClassName);
    // Identifier 1, then a child count of one.
    writer.WriteU64(1);
    writer.WriteI32(1);
    // Zero friends, zero guests and the reserved word.
    writer.WriteZeros(12);
    writer.WriteText(childName);
    // 64 zero bytes follow the child's name, so the reader has data for the child's header and
    // fails on the class rather than on running out of bytes.
    writer.WriteZeros(64);
    bytes.resize(writer.Position());
    return bytes;
}

// Containers nested `depth` deep, each holding the next.
Bytes NestedContainers(int depth) {
    // Each level takes its name with the zero, 24 header bytes and a 20-byte trailer: 14 + 24 + 20
    // = 58.
    const std::size_t block = DataContainer::kClassName.size() + 1 + 24 + 20;
    Bytes bytes(block * depth);
    OXLD_SerialWriter writer(bytes);
    // All headers come first, because a container writes its children before its own rectangle.
    // Every level except the last holds one child.
    for (int level = 0; level < depth; ++level) {
        writer.WriteText(DataContainer::kClassName);
        writer.WriteU64(level);
        writer.WriteI32(level + 1 < depth ? 1 : 0);
        writer.WriteZeros(12);
    }
    // The trailers follow: a 16-byte zero rectangle, then a visible word of 1 written as one byte
    // and three zeros. For depth 2 the order is header 0, header 1, trailer 1, trailer 0.
    for (int level = 0; level < depth; ++level) {
        writer.WriteZeros(16);
        writer.WriteU8(1);
        writer.WriteZeros(3);
    }
    return bytes;
}

TEST(StoredTree, MalformedInputIsRefused) {
    // A child count of 3 makes the reader take the root's own rectangle, whose first byte is zero,
    // as a third child with an empty name. Counts far beyond the remaining bytes must be refused
    // by their count, not allocated. IndexedPointer is refused as not being a tree node rather
    // than as an unknown class.
    const Malformed cases[] = {
        {"child class the factory does not know", GoldenWithChildName("SimpleBix"),
         "unknown class \"SimpleBix\""},
        {"element class that cannot be re-created", ContainerWithChild("SimpleCircle"), "unknown class"},
        {"child that is not a node", ContainerWithChild("IndexedPointer"), "not a tree node"},
        {"root class unknown", Hex("41 42 00 00 00 00"), "unknown class \"AB\""},
        {"name without its zero", Hex("44 61 74 61"), "without terminating zero"},
        {"empty buffer", {}, "without terminating zero"},
        {"negative child count", GoldenWith(kRootChildCount, -1), "negative child count"},
        {"child count larger than the bytes", GoldenWith(kRootChildCount, INT32_MAX), "child count"},
        {"one child more than stored", GoldenWith(kRootChildCount, 3), "unknown class \"\""},
        {"negative friend count", GoldenWith(kRootFriendCount, -5), "negative friend count"},
        {"friend count larger than the bytes", GoldenWith(kRootFriendCount, 1 << 28), "friend count"},
        {"negative guest count", GoldenWith(kRootGuestCount, INT32_MIN), "negative guest count"},
        {"nesting deeper than the limit", NestedContainers(OXLD_SerialReader::kMaxDepth + 1), "nesting"},
    };
    for (const Malformed& c : cases) {
        // Each case gets a fresh fixture, so no read leaves state behind for the next one.
        TreeFixture fixture;
        UITreeReadResult result = ReadElementTree(&fixture.globalData, c.bytes);
        EXPECT_FALSE(result.Ok()) << c.fault;
        EXPECT_NE(result.error.find(c.messagePart), std::string::npos) << c.fault << ": " << result.error;
    }
}

TEST(StoredTree, EveryTruncationOfTheGoldenBytesIsRefused) {
    TreeFixture fixture;
    // Every proper prefix, from empty to one byte short, must fail with a non-empty message.
    for (std::size_t size = 0; size < kGoldenBytes.size(); ++size) {
        const Bytes prefix(kGoldenBytes.begin(), kGoldenBytes.begin() + size);
        UITreeReadResult result = ReadElementTree(&fixture.globalData, prefix);
        EXPECT_FALSE(result.Ok()) << size;
        EXPECT_FALSE(result.error.empty()) << size;
    }
}

TEST(StoredTree, ScrambledBytesAreReadOrRefusedNeverOverrun) {
    // Seeded random overwrites of the golden bytes (with friends, so every field is present); under the
    // address sanitizer this guards against any read outside the span.
    TreeFixture fixture;
    GoldenTree tree(&fixture.globalData);
    // The two friends make reference fields present in the written form, so the scrambling can
    // reach them.
    tree.root.Child(1)->AddFriend(tree.root.Child(0));
    tree.root.AddFriend(&tree.root);
    const Bytes original = WriteElementTree(tree.root);
    // A fixed seed makes every run produce the same rounds.
    std::mt19937 random(20261213);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = original;
        // One to four bytes are overwritten, then 0 to 7 bytes are cut from the end.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        }
        bytes.resize(bytes.size() - random() % 8);
        UITreeReadResult result = ReadElementTree(&fixture.globalData, bytes);
        refused += result.Ok() ? 0 : 1;
        // Success and an empty error must agree in every round, and no read may report more bytes
        // than it was given.
        EXPECT_EQ(result.Ok(), result.error.empty());
        EXPECT_LE(result.bytesRead, bytes.size());
    }
    // At least one of the 3000 rounds must be refused, which shows that the changes reach the
    // reader's checks.
    EXPECT_GT(refused, 0);
}

TEST(StoredTree, NestingUpToTheLimitIsRead) {
    TreeFixture fixture;
    // Exactly kMaxDepth levels, one fewer than the refused case, must be read and must rewrite
    // unchanged.
    const Bytes bytes = NestedContainers(OXLD_SerialReader::kMaxDepth);
    UITreeReadResult result = ReadElementTree(&fixture.globalData, bytes);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(WriteElementTree(*result.root), bytes);
}

TEST(StoredTree, BoxChildrenAreCountedButNotStored) {
    // A box does not write its children; reading one keeps the children its constructor made (none).
    TreeFixture fixture;
    SimpleBox box(&fixture.globalData);
    AddChildAt<SimpleBox>(box, MakeRect(1, 1, 2, 2));
    const Bytes bytes = WriteElementTree(box);
    // The size is one box block with no child data: 9 + 1 + 24 + 20 = 54 bytes.
    EXPECT_EQ(bytes.size(), SimpleBox::kClassName.size() + 1 + 24 + 20);
    UITreeReadResult result = ReadElementTree(&fixture.globalData, bytes);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.root->ChildCount(), 0);
}

TEST(StoredTree, InPlaceReadRefusedKeepsThePresentChildren) {
    TreeFixture fixture;
    GoldenTree tree(&fixture.globalData);
    const Bytes bytes = GoldenWithChildName("SimpleBix");
    OXLD_SerialReader reader(bytes);
    // An unknown child class makes Deserialize throw OXLD_SerializeError, and the tree's two
    // existing children must still be present afterwards.
    EXPECT_THROW(tree.root.Deserialize(reader), OXLD_SerializeError);
    EXPECT_EQ(tree.root.ChildCount(), 2);
}

}  // namespace
