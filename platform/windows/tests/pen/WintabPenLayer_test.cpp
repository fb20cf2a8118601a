// The effect's pen layer on Windows: the global setup opens WinTab and each event's pen state carries
// what the tablet sent.

#include <gtest/gtest.h>

#include "FakeWintab.h"
#include "platform/WintabClient.h"
#include "ui/Tavrin_UI.h"
#include "ui/UIeventData.h"

namespace {

// Opens WinTab through the UI global setup against a scripted tablet with a pressure maximum of
// 2047, pushes one packet and checks that the pen layer's state after a press checkup carries that
// packet's pressure and position. The setdown must then disconnect, close every context and leave
// the pen out of use.
constexpr int kMousePress = 5;

TEST(WintabPenLayer, ScriptedPressureReachesTheEventsPenState) {
    FakeWintab fake;
    ASSERT_TRUE(fake.Present()) << "run with WINEDLLOVERRIDES=wintab32=n beside Wintab32.dll";
    const FakeWintabDevice device = FakeWintab::Tablet(2047);
    fake.configure(&device);

    auto setup = MakeUIGlobalSetup();
    ASSERT_NE(setup->pen, nullptr);
    OX_GfxGlobalSetup(nullptr, *setup);
    ASSERT_TRUE(setup->penApi->connected);

    // Pressure 1535 of 2047 should read as 1535 / 2047, about 0.75, and x as 120 unchanged.
    const WintabPenPacket packet{1, 1, 120, 80, 1535, 0, 0, 0};
    fake.push(&packet);
    PumpMessages();
    // The same kind number that raises and enables the context in the client's checkups.
    setup->pen->Checkup(kMousePress);
    const GraphicPenStateData state = setup->pen->State();
    EXPECT_TRUE(state.inUse);
    EXPECT_TRUE(state.valid);
    EXPECT_FLOAT_EQ(state.pressure, 1535.f / 2047.f);
    EXPECT_FLOAT_EQ(state.x, 120.f);

    OX_GfxGlobalSetdown(nullptr, *setup);
    EXPECT_FALSE(setup->penApi->connected);
    EXPECT_EQ(fake.openContexts(), 0);
    EXPECT_FALSE(setup->pen->State().inUse);
}

}  // namespace
