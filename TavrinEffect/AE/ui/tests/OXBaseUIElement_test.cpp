/*
 * Tests the UI element tree: hit testing, moving, drawing, activation and the other calls passed
 * down to children and guests, event-data linking, and SimpleBox's mouse handling. HitScene builds
 * named elements and maps each address to a name so a hit reads as text. The other tests use
 * TreeFixture, whose recording event data captures drawing calls and the event result.
 */
#include "ui/OXBaseUIElement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "UITreeTestSupport.h"
#include "ui/DataContainer.h"
#include "ui/SimpleBox.h"
#include "ui/SimpleCircle.h"

namespace {

// Two scenes under one fixture: a hit-testable box with children and a guest, and a container whose
// children overlap.
class HitScene : public ::testing::Test {
  protected:
    // The box gets two equal boxes, a zero-size box, a hidden box with a child, and a box that is
    // not hit-testable with a child; the guest lies outside every child. The container's last two
    // children overlap the first or each other.
    void SetUp() override {
        Name(m_box, "box");
        Name(AddChildAt<SimpleBox>(m_box, MakeRect(10, 10, 30, 30)), "small");
        Name(AddChildAt<SimpleBox>(m_box, MakeRect(10, 10, 30, 30)), "small twin");
        Name(AddChildAt<SimpleBox>(m_box, MakeRect(50, 50, 50, 50)), "empty");
        SimpleBox& hidden = AddChildAt<SimpleBox>(m_box, MakeRect(60, 60, 90, 90));
        hidden.SetVisible(false);
        Name(AddChildAt<SimpleBox>(hidden, MakeRect(70, 70, 80, 80)), "under hidden");
        SimpleBox& passive = AddChildAt<SimpleBox>(m_box, MakeRect(0, 40, 30, 70));
        passive.SetHitTestable(false);
        Name(AddChildAt<SimpleBox>(passive, MakeRect(5, 45, 15, 55)), "in passive");
        m_guest.SetRect(MakeRect(0, 80, 10, 90));
        Name(m_guest, "guest");
        m_box.AddGuest(&m_guest);

        Name(AddChildAt<SimpleBox>(m_container, MakeRect(0, 0, 50, 50)), "first");
        Name(AddChildAt<SimpleBox>(m_container, MakeRect(20, 20, 90, 90)), "large last");
        Name(AddChildAt<SimpleBox>(m_container, MakeRect(80, 80, 80, 80)), "empty last");
    }

    void Name(OXBaseUIElement& element, const std::string& name) { m_names[&element] = name; }

    // Gives "null" for no hit; a hit on an unnamed element, such as the hidden or passive box,
    // throws from map::at and fails the test.
    std::string Hit(OXBaseUIElement& root, int x, int y) {
        OXBaseUIElement* hit = root.DetectHit(x, y);
        return hit == nullptr ? "null" : m_names.at(hit);
    }

    TreeFixture m_fixture;
    SimpleBox m_box{&m_fixture.globalData};
    SimpleBox m_guest{&m_fixture.globalData};
    DataContainer m_container{&m_fixture.globalData};
    std::map<const OXBaseUIElement*, std::string> m_names;
};

TEST_F(HitScene, HitTestTable) {
    m_box.SetRect(MakeRect(0, 0, 100, 100));
    m_container.SetRect(MakeRect(0, 0, 100, 100));
    struct Case {
        const char* why;
        bool inContainer;
        int x, y;
        const char* expected;
    };
    const Case cases[] = {
        {"outside every child, the element itself", false, 5, 95, "box"},
        {"edges are inclusive", false, 100, 100, "box"},
        {"outside everything", false, 101, 50, "null"},
        {"smaller child replaces its parent; a tie keeps the first", false, 20, 20, "small"},
        {"empty child never replaces a hit parent", false, 50, 50, "box"},
        {"hidden child and its children are not hit", false, 75, 75, "box"},
        {"child of a child that is not hit-testable", false, 50, 10, "in passive"},
        {"guests are searched after children", false, 85, 5, "guest"},
        {"container: the last child under the point wins", true, 30, 30, "large last"},
        {"container: only one child under the point", true, 10, 10, "first"},
        {"container: an empty child replaces a hit when nothing sized is hit", true, 80, 80, "empty last"},
        {"container itself is not hit", true, 95, 95, "null"},
    };
    for (const Case& c : cases) {
        // Casting to the common base gives both arms of the conditional one type.
        OXBaseUIElement& root = c.inContainer ? static_cast<OXBaseUIElement&>(m_container) : m_box;
        EXPECT_EQ(Hit(root, c.x, c.y), c.expected) << c.why;
    }
}

// With child search off the box answers for a point inside its child; a hidden root is not hit,
// not even itself.
TEST_F(HitScene, SearchChildrenOffAndHiddenRoot) {
    m_box.SetRect(MakeRect(0, 0, 100, 100));
    m_box.SetSearchChildren(false);
    EXPECT_EQ(Hit(m_box, 20, 20), "box");
    m_box.SetVisible(false);
    EXPECT_EQ(Hit(m_box, 20, 20), "null");
}

// The expected rectangles show MakeRect's order as top, left, bottom, right and MoveTo taking x
// then y: MoveTo(10, 20) takes the 50 × 50 box from the origin to top 20, left 10, shifting each
// child and the guest by the same amounts; its area is 2500.
TEST_F(HitScene, MoveByCarriesChildrenAndGuests) {
    m_box.MoveTo(10, 20);
    EXPECT_EQ(m_box.Rect(), MakeRect(20, 10, 70, 60));
    EXPECT_EQ(static_cast<OXBaseUIElement*>(m_box.Child(0))->Rect(), MakeRect(30, 20, 50, 40));
    EXPECT_EQ(m_guest.Rect(), MakeRect(20, 90, 30, 100));
    EXPECT_DOUBLE_EQ(m_box.GetSurface(), 2500.0);
}

// MoveBy(-20, 20) adds 20 to top INT32_MAX - 5 and subtracts 20 from left INT32_MIN + 5; each
// coordinate clamps at the int32 limit instead of wrapping, which also collapses the rectangle to
// zero size.
TEST(ElementMove, CoordinatesSaturateInsteadOfOverflowing) {
    TreeFixture fixture;
    SimpleBox box(&fixture.globalData);
    box.SetRect(MakeRect(INT32_MAX - 5, INT32_MIN + 5, INT32_MAX, INT32_MIN + 10));
    box.MoveBy(-20, 20);
    EXPECT_EQ(box.Rect(), MakeRect(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN));
}

// Draw visits the root, then the children in order, skipping the hidden box and its child. The
// four calls are the root's frame, the first child's frame in the target colour because it is the
// global target, that child's image over its rectangle, and the circle as an ellipse.
TEST(ElementDraw, DrawsFramesInOrderAndSkipsHidden) {
    TreeFixture fixture;
    SimpleBox root(&fixture.globalData);
    SimpleBox& first = AddChildAt<SimpleBox>(root, MakeRect(1, 1, 5, 5));
    SimpleBox& hidden = AddChildAt<SimpleBox>(root, MakeRect(2, 2, 6, 6));
    hidden.SetVisible(false);
    AddChildAt<SimpleBox>(hidden, MakeRect(3, 3, 4, 4));
    AddChildAt<SimpleCircle>(root, MakeRect(7, 7, 9, 9));
    fixture.globalData.targetElement = &first;
    auto* fakeImage = reinterpret_cast<OXLD_GraphicPortBitmap*>(&fixture);  // only its address is passed on
    first.SetImage(fakeImage);

    root.Draw();
    const auto& calls = fixture.eventData.m_calls;
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, "rect");
    EXPECT_EQ(calls[0].rect, root.Rect());
    EXPECT_EQ(calls[0].colour.red, SimpleBox::kFrameColour.red);
    EXPECT_EQ(calls[1].what, "rect");
    EXPECT_EQ(calls[1].colour.green, SimpleBox::kTargetFrameColour.green) << "the target is framed green";
    EXPECT_EQ(calls[2].what, "image");
    EXPECT_EQ(calls[2].rect, first.Rect());
    EXPECT_EQ(calls[3].what, "ellipse");
    EXPECT_EQ(calls[3].rect, MakeRect(7, 7, 9, 9));
}

// An element that counts the calls passed down to it.
class CountingElement : public OXBaseUIElement {
  public:
    using OXBaseUIElement::OXBaseUIElement;
    // Counts, then calls the base so activation still spreads; WindowResize and Idle only count,
    // without calling the base.
    void Activate() override {
        ++m_activations;
        OXBaseUIElement::Activate();
    }
    void WindowResize() override { ++m_resizes; }
    void Idle() override { ++m_idles; }

    int m_activations = 0;
    int m_resizes = 0;
    int m_idles = 0;
};

// A second Activate does not activate the child again; guests are never activated and get
// WindowResize but not Idle.
TEST(ElementCalls, ActivateOnceAndPassingToChildrenOrGuests) {
    TreeFixture fixture;
    OXBaseUIElement root(&fixture.globalData);
    CountingElement& child = AddChildAt<CountingElement>(root, MakeRect(0, 0, 1, 1));
    CountingElement guest(&fixture.globalData);
    root.AddGuest(&guest);

    root.Activate();
    root.Activate();
    EXPECT_TRUE(root.IsActive());
    EXPECT_EQ(child.m_activations, 1);
    EXPECT_TRUE(child.IsActive());
    EXPECT_EQ(guest.m_activations, 0) << "guests are not activated";
    root.Deactivate();
    EXPECT_FALSE(root.IsActive());
    EXPECT_FALSE(child.IsActive());

    root.WindowResize();
    root.Idle();
    EXPECT_EQ(child.m_resizes, 1);
    EXPECT_EQ(guest.m_resizes, 1);
    EXPECT_EQ(child.m_idles, 1);
    EXPECT_EQ(guest.m_idles, 0) << "idle does not reach guests";
    EXPECT_STREQ(root.myStatusMsg(), "test msg");
}

// An element whose deactivation has an error for the host.
class FailingDeactivation : public OXBaseUIElement {
  public:
    using OXBaseUIElement::OXBaseUIElement;
    // Calls the base deactivation first so the element ends inactive, then throws its int error.
    void Deactivate() override {
        OXBaseUIElement::Deactivate();
        throw m_error;
    }
    int m_error = 0;
};

// Every element lets go of what it holds when one of them fails: the tree ends inactive and the first
// error reaches the caller after all.
TEST(ElementCalls, DeactivationReachesEveryElementAndGivesTheFirstError) {
    TreeFixture fixture;
    OXBaseUIElement root(&fixture.globalData);
    FailingDeactivation& first = AddChildAt<FailingDeactivation>(root, MakeRect(0, 0, 1, 1));
    FailingDeactivation& second = AddChildAt<FailingDeactivation>(root, MakeRect(1, 1, 2, 2));
    CountingElement& last = AddChildAt<CountingElement>(root, MakeRect(2, 2, 3, 3));
    // Two failures with different codes: the caller must get 4, the first child's, while the
    // second and the plain last child still end inactive.
    first.m_error = 4, second.m_error = 517;
    root.Activate();
    try {
        root.Deactivate();
        ADD_FAILURE() << "the error reaches the caller";
    } catch (int error) {
        EXPECT_EQ(error, 4) << "the first";
    }
    EXPECT_FALSE(root.IsActive());
    EXPECT_FALSE(second.IsActive());
    EXPECT_FALSE(last.IsActive()) << "the elements after the failing ones";
}

// An element built on global data without event data has none until it is added under a parent,
// which gives its event data to the whole added subtree. Adding the root as a guest of a host then
// gives the root's subtree the host's event data.
TEST(ElementLinking, ChildrenAndGuestsTakeTheEventDataOfTheirParentOrHost) {
    TreeFixture fixture;
    RecordingEventData other;
    OX_UIGlobalData bare;  // no event data
    OXBaseUIElement root(&fixture.globalData);
    EXPECT_EQ(root.GetEventDataUIp(), &fixture.eventData);
    auto child = std::make_unique<OXBaseUIElement>(&bare);
    OXBaseUIElement* childPtr = child.get();
    AddChildAt<OXBaseUIElement>(*child, MakeRect(0, 0, 1, 1));
    EXPECT_EQ(child->GetEventDataUIp(), nullptr);
    root.AddChild(std::move(child));
    EXPECT_EQ(childPtr->GetEventDataUIp(), &fixture.eventData);
    EXPECT_EQ(static_cast<OXBaseUIElement*>(childPtr->Child(0))->GetEventDataUIp(), &fixture.eventData);

    OXBaseUIElement host(&bare);
    host.SetEventDataUIp(&other);
    host.AddGuest(&root);
    EXPECT_EQ(childPtr->GetEventDataUIp(), &other) << "a guest's subtree takes the host's";
}

// Down and up each set the event result to 1. A drag moves the box by the point's delta, (3, -4)
// here, from the origin to top -4, left 3 at 50 × 50. A box that is not draggable leaves both
// rectangle and result unchanged.
TEST(SimpleBoxMouse, DownUpAndDragTakeTheEvent) {
    TreeFixture fixture;
    SimpleBox box(&fixture.globalData);
    box.MouseDown();
    EXPECT_EQ(fixture.eventData.m_result, 1);
    fixture.eventData.m_result = 0;
    box.MouseUp();
    EXPECT_EQ(fixture.eventData.m_result, 1);

    fixture.eventData.m_result = 0;
    fixture.eventData.m_previousPoint = {10, 10};
    fixture.eventData.m_point = {13, 6};
    box.MouseDrag();
    EXPECT_EQ(box.Rect(), MakeRect(-4, 3, 46, 53));
    EXPECT_EQ(fixture.eventData.m_result, 1);

    fixture.eventData.m_result = 0;
    box.SetDraggable(false);
    box.MouseDrag();
    EXPECT_EQ(box.Rect(), MakeRect(-4, 3, 46, 53));
    EXPECT_EQ(fixture.eventData.m_result, 0);
}

}  // namespace
