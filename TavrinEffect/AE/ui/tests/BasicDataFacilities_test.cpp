/*
 * Unit tests for the tree node class. They cover parent-child ownership and ordering, identifier
 * search and renewal, setup propagation, and the guest and friend link lists. The NodeTree fixture
 * builds a root with three counting children so tests can check order, destruction and setup
 * counts. Guest tests check that either end of a host-guest link may be destroyed first. Friend
 * tests check per-call entries and what happens to references when either node dies, and a final
 * test checks that copying class data leaves owned children behind.
 */
#include "ui/BasicDataFacilities.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "UITreeTestSupport.h"
#include "ui/SimpleBox.h"

namespace {

// A node that counts its setup calls and notes its destruction.
class CountingNode : public BasicDataFacilities {
  public:
    // The destroyed pointer is optional; when it is given, the destructor increments it so a test
    // can observe deletion.
    CountingNode(OX_UIGlobalData* globalData, int* destroyed = nullptr)
        : BasicDataFacilities(globalData), m_destroyed(destroyed) {}
    ~CountingNode() override {
        if (m_destroyed != nullptr) {
            ++*m_destroyed;
        }
    }
    // Counts the call, then defers to the base so normal setup still runs.
    void GeneralSetup() override {
        ++m_setups;
        BasicDataFacilities::GeneralSetup();
    }

    int* m_destroyed;
    int m_setups = 0;
};

class NodeTree : public ::testing::Test {
  protected:
    // root with children a, b, c in order.
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            // All children share m_destroyed, so one counter covers the three of them.
            auto child = std::make_unique<CountingNode>(&m_fixture.globalData, &m_destroyed);
            m_children.push_back(child.get());
            // AddChild returns the new child's index, here 0, 1 and 2 in insertion order.
            EXPECT_EQ(m_root.AddChild(std::move(child)), i);
        }
    }

    std::vector<BasicDataFacilities*> Order() const {
        std::vector<BasicDataFacilities*> order;
        for (int i = 0; i < m_root.ChildCount(); ++i) {
            order.push_back(m_root.Child(i));
        }
        return order;
    }

    TreeFixture m_fixture;
    BasicDataFacilities m_root{&m_fixture.globalData};
    std::vector<BasicDataFacilities*> m_children;
    int m_destroyed = 0;
};

TEST_F(NodeTree, AddChildSetsParentAndIndex) {
    EXPECT_EQ(m_root.ChildCount(), 3);
    for (BasicDataFacilities* child : m_children) {
        EXPECT_EQ(child->Parent(), &m_root);
        EXPECT_EQ(child->ParentNode(), &m_root);
    }
    EXPECT_EQ(m_root.Parent(), nullptr);
    // A null child is refused with index -1.
    EXPECT_EQ(m_root.AddChild(nullptr), -1);
}

TEST_F(NodeTree, ReorderChildTable) {
    auto [a, b, c] = std::tuple(m_children[0], m_children[1], m_children[2]);
    struct Case {
        const char* name;
        BasicDataFacilities* node;
        std::int32_t position;
        std::vector<BasicDataFacilities*> expected;
    };
    // As the table shows, -1 or an index past the end moves the node last, and 0 or any negative
    // other than -1, -2 and -3 moves it first. -2 moves it one place earlier and -3 one place
    // later, with no move at the matching end, and a node that is not a child is ignored.
    const std::vector<Case> cases = {
        {"same index changes nothing", b, 1, {a, b, c}},
        {"-3 swaps the first two", a, -3, {b, a, c}},
        {"99 goes last", a, 99, {b, c, a}},
        {"-1 goes last", b, -1, {a, c, b}},
        {"-2 one place forward", c, -2, {a, c, b}},
        {"-2 of the first stays", a, -2, {a, b, c}},
        {"-3 of the last stays", c, -3, {a, b, c}},
        {"0 goes first", c, 0, {c, a, b}},
        {"other negatives clamp to first", b, -7, {b, a, c}},
        {"a stranger changes nothing", &m_root, 0, {a, b, c}},
    };
    for (const Case& c : cases) {
        // Each case starts again from a, b, c by placing every child at its own index, so no case
        // depends on the one before.
        std::vector<BasicDataFacilities*> start = {m_children[0], m_children[1], m_children[2]};
        for (int i = 0; i < 3; ++i) {
            m_root.ReorderChild(start[i], i);
        }
        ASSERT_EQ(Order(), start);
        m_root.ReorderChild(c.node, c.position);
        EXPECT_EQ(Order(), c.expected) << c.name;
    }
}

TEST_F(NodeTree, DeleteChildClosesTheGapAndIgnoresStrangers) {
    BasicDataFacilities stranger(&m_fixture.globalData);
    // A node that is not a child is ignored, and nothing is destroyed.
    m_root.DeleteChild(&stranger);
    EXPECT_EQ(m_root.ChildCount(), 3);
    EXPECT_EQ(m_destroyed, 0);
    // Deleting the middle child destroys it and moves c up to index 1.
    m_root.DeleteChild(m_children[1]);
    EXPECT_EQ(m_destroyed, 1);
    EXPECT_EQ(Order(), (std::vector<BasicDataFacilities*>{m_children[0], m_children[2]}));
}

TEST_F(NodeTree, FindByUIDSearchesDepthFirstChildrenOnly) {
    auto grandchild = std::make_unique<BasicDataFacilities>(&m_fixture.globalData);
    BasicDataFacilities* deep = grandchild.get();
    m_children[1]->AddChild(std::move(grandchild));
    BasicDataFacilities guest(&m_fixture.globalData);
    // The guest is linked both ways but is not a child, so the search must not find it.
    m_root.AddGuest(&guest);
    m_root.AddFriend(&guest);

    // The search covers the node itself as well as descendants at any depth.
    EXPECT_EQ(m_root.FindByUID(m_root.Identifier()), &m_root);
    EXPECT_EQ(m_root.FindByUID(deep->Identifier()), deep);
    EXPECT_EQ(m_root.FindByUID(m_children[2]->Identifier()), m_children[2]);
    EXPECT_EQ(m_root.FindByUID(guest.Identifier()), nullptr) << "guests and friends are not searched";
}

TEST_F(NodeTree, RegenerateUIDsRenewsTheSubtree) {
    // Both root and a child get 7, so the test sees renewal across the subtree and not only at the
    // root.
    m_children[0]->SetIdentifier(7);
    m_root.SetIdentifier(7);
    m_root.RegenerateUIDs();
    EXPECT_NE(m_root.Identifier(), 7u);
    EXPECT_NE(m_children[0]->Identifier(), 7u);
    EXPECT_EQ(m_root.FindByUID(7), nullptr);
}

TEST_F(NodeTree, GeneralSetupReachesChildrenAndGuests) {
    CountingNode guest(&m_fixture.globalData);
    m_root.AddGuest(&guest);
    m_root.GeneralSetup();
    for (BasicDataFacilities* child : m_children) {
        // The cast holds because SetUp adds only CountingNode children.
        EXPECT_EQ(static_cast<CountingNode*>(child)->m_setups, 1);
    }
    // Guests receive setup too, though they are not children.
    EXPECT_EQ(guest.m_setups, 1);
}

TEST(NodeGuests, AddGuestOnceAndRemoveAllKeepsThem) {
    TreeFixture fixture;
    BasicDataFacilities host(&fixture.globalData);
    BasicDataFacilities first(&fixture.globalData), second(&fixture.globalData);
    EXPECT_EQ(host.AddGuest(&first), 0);
    EXPECT_EQ(host.AddGuest(&second), 1);
    // Adding an existing guest returns its original index and adds nothing.
    EXPECT_EQ(host.AddGuest(&first), 0);
    EXPECT_EQ(host.GuestCount(), 2);
    EXPECT_EQ(first.Host(), &host);
    EXPECT_EQ(host.AddGuest(&host), -1) << "a node cannot be its own guest";
    host.RemoveAllGuests();
    EXPECT_EQ(host.GuestCount(), 0);
    // Removing all guests also clears each guest's host back-pointer.
    EXPECT_EQ(first.Host(), nullptr);
}

TEST(NodeGuests, GuestAndHostMayGoInEitherOrder) {
    TreeFixture fixture;
    auto host = std::make_unique<BasicDataFacilities>(&fixture.globalData);
    auto guest = std::make_unique<BasicDataFacilities>(&fixture.globalData);
    host->AddGuest(guest.get());
    // Destroying the guest first must remove it from the host's list.
    guest.reset();
    EXPECT_EQ(host->GuestCount(), 0) << "a destroyed guest leaves its host's list";
    guest = std::make_unique<BasicDataFacilities>(&fixture.globalData);
    host->AddGuest(guest.get());
    // Destroying the host first must clear the guest's host pointer.
    host.reset();
    EXPECT_EQ(guest->Host(), nullptr);
}

TEST(NodeFriends, AddAndRemoveFriend) {
    TreeFixture fixture;
    BasicDataFacilities node(&fixture.globalData), a(&fixture.globalData), b(&fixture.globalData);
    EXPECT_EQ(node.AddFriend(&a), 0);
    EXPECT_EQ(node.AddFriend(&b), 1);
    // Unlike guests, friends may repeat; each call appends a new entry.
    EXPECT_EQ(node.AddFriend(&a), 2);
    EXPECT_EQ(node.Friend(0)->Owner(), &node);
    EXPECT_EQ(node.Friend(1)->Target(), &b);
    node.RemoveFriend(&a);
    ASSERT_EQ(node.FriendCount(), 2);
    EXPECT_EQ(node.Friend(0)->Target(), &b);
    EXPECT_EQ(node.Friend(1)->Target(), &a) << "only the first reference goes";
    // Removing a node that is not a friend leaves the list as it was.
    node.RemoveFriend(&node);
    EXPECT_EQ(node.FriendCount(), 2);
}

TEST(NodeFriends, DestroyedNodeMakesItsTargetDropTheReferenceBack) {
    TreeFixture fixture;
    BasicDataFacilities target(&fixture.globalData);
    auto holder = std::make_unique<BasicDataFacilities>(&fixture.globalData);
    holder->AddFriend(&target);
    // With links both ways, destroying holder makes target drop its own entry that points back at
    // holder.
    target.AddFriend(holder.get());
    holder.reset();
    EXPECT_EQ(target.FriendCount(), 0);
}

TEST(NodeFriends, OneWayReferenceToADestroyedNodeLosesItsTarget) {
    // A later child referring to an earlier one: the earlier goes first when the parent is deleted, and
    // the later one must not reach back into it.
    TreeFixture fixture;
    auto parent = std::make_unique<BasicDataFacilities>(&fixture.globalData);
    auto first = std::make_unique<BasicDataFacilities>(&fixture.globalData);
    auto second = std::make_unique<BasicDataFacilities>(&fixture.globalData);
    BasicDataFacilities* firstPtr = first.get();
    BasicDataFacilities* secondPtr = second.get();
    parent->AddChild(std::move(first));
    parent->AddChild(std::move(second));
    secondPtr->AddFriend(firstPtr);
    // Only second refers to first, so second keeps its entry but the target becomes null instead
    // of dangling.
    parent->DeleteChild(firstPtr);
    ASSERT_EQ(secondPtr->FriendCount(), 1);
    EXPECT_EQ(secondPtr->Friend(0)->Target(), nullptr);
    parent.reset();
}

TEST(NodeCopy, CopyModeTakesValuesButNotOwnedLists) {
    TreeFixture fixture;
    SimpleBox source(&fixture.globalData), target(&fixture.globalData);
    source.SetRect(MakeRect(1, 2, 3, 4));
    source.SetDraggable(false);
    source.AddChild(std::make_unique<SimpleBox>(&fixture.globalData));
    // Copying takes the rect, the draggable flag and the identifier, so the two nodes then share
    // one identifier.
    target.CopyClassData(source);
    EXPECT_EQ(target.Rect(), MakeRect(1, 2, 3, 4));
    EXPECT_FALSE(target.IsDraggable());
    EXPECT_EQ(target.Identifier(), source.Identifier());
    EXPECT_EQ(target.ChildCount(), 0) << "children stay with their one owner";
}

}  // namespace
