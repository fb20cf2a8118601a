/*
 * Tests the state attached to a host context. Opening a composition or layer context gives it one
 * composition port and a key-repeat record. Opening an effect-controls context gives it parameter
 * ports instead. Closing detaches all of these. Opening the same context again replaces the old
 * state, and a port held by a dispatch in progress outlives the close until that holder lets go.
 */
#include "ui/TavrinContextState.h"

#include <gtest/gtest.h>

#include "ParamPositions.h"

namespace {

// Every other field is zero, so only the window type decides what OpenContextState creates.
PF_Context Context(PF_WindowType type) {
    PF_Context context{};
    context.w_type = type;
    return context;
}

TEST(ContextState, CompositionAndLayerWindowsGetOneCompositionPort) {
    for (PF_WindowType type : {PF_Window_COMP, PF_Window_LAYER}) {
        PF_Context context = Context(type);
        EXPECT_EQ(CompPortOf(context), nullptr);
        OpenContextState(context, nullptr);
        ASSERT_NE(CompPortOf(context), nullptr);
        // A composition-type context has no effect ports at all.
        EXPECT_EQ(EffectPortOf(context, tavrin::kParamBrushes), nullptr);
        ASSERT_NE(KeyRepeatOf(context), nullptr);
        EXPECT_EQ(KeyRepeatOf(context)->key, 0);
        CloseContextState(context);
        EXPECT_EQ(CompPortOf(context), nullptr);
        EXPECT_EQ(KeyRepeatOf(context), nullptr);
    }
}

TEST(ContextState, EffectControlsGetTheirEightPorts) {
    PF_Context context = Context(PF_Window_EFFECT);
    OpenContextState(context, nullptr);
    EXPECT_EQ(CompPortOf(context), nullptr);
    ASSERT_NE(EffectPortOf(context, tavrin::kParamBrushes), nullptr);
    EXPECT_EQ(EffectPortOf(context, tavrin::kParamBrushes)->Kind(), TavrinPortKind::kGallery);
    // A parameter that has no port, such as the size, looks up as null.
    EXPECT_EQ(EffectPortOf(context, tavrin::kParamSize), nullptr);
    CloseContextState(context);
    EXPECT_EQ(EffectPortOf(context, tavrin::kParamBrushes), nullptr);
}

TEST(ContextState, ANewContextTwiceStartsAfresh) {
    PF_Context context = Context(PF_Window_COMP);
    OpenContextState(context, nullptr);
    // A weak_ptr keeps the test from holding the first port alive, so its expiry shows that the
    // second open released it.
    const std::weak_ptr<TavrinCompPort> first = CompPortOf(context);
    KeyRepeatOf(context)->key = 'b';
    OpenContextState(context, nullptr);
    EXPECT_TRUE(first.expired());
    // The key stored before the reopen ('b') is gone: the record starts at 0 again.
    EXPECT_EQ(KeyRepeatOf(context)->key, 0);
    CloseContextState(context);
}

// A window closed while its own event is being dispatched: the dispatch holds the port, which lives until
// the dispatch is over, and the context no longer names it.
TEST(ContextState, ClosingDuringTheContextsOwnDispatchKeepsThePortUntilTheDispatchEnds) {
    for (PF_WindowType type : {PF_Window_COMP, PF_Window_EFFECT}) {
        PF_Context context = Context(type);
        OpenContextState(context, nullptr);
        // CompPortOf yields a weak_ptr; building a shared_ptr from it would throw if the port were
        // already gone.
        std::shared_ptr<TavrinPort> dispatching = type == PF_Window_COMP
                                                      ? std::shared_ptr<TavrinPort>(CompPortOf(context))
                                                      : EffectPortOf(context, tavrin::kParamPaintTools);
        ASSERT_NE(dispatching, nullptr);
        // TryEnter marks the port as busy dispatching, as a real event would before the window
        // closes.
        ASSERT_TRUE(dispatching->TryEnter());
        const std::weak_ptr<TavrinPort> watch = dispatching;
        CloseContextState(context);
        EXPECT_FALSE(watch.expired());
        dispatching->EventData().kind = kUIEventDraw;
        EXPECT_EQ(dispatching->PortEventReceiver(), 1);  // the tree is still there
        dispatching->Leave();
        // The port expires only after Leave and the drop of the last shared_ptr.
        dispatching.reset();
        EXPECT_TRUE(watch.expired());
    }
}

}  // namespace
