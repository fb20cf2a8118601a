/*
 * Tests the parameter checkout callbacks that the host's checkout registry installs into a
 * PF_InteractCallbacks record. The fixture builds a comp with one layer and one effect, and types
 * its parameters 1 to 3 as checkbox, popup and float slider. The tests then check values out at
 * given times and confirm that each lands in the union member of its type. The registry counts
 * checkouts still held and records misuse as violations, so every successful checkout is checked
 * in before the counts are read.
 */
#include "aehost/ParamCheckout.h"

#include <gtest/gtest.h>

#include "aehost/AeHost.h"

namespace {

class ParamCheckoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aehost::Project& project = m_host.GetProject();
        m_instance = &project.AddEffect(project.AddLayer(project.AddComp("comp"), nullptr), 1, 3);
        m_instance->params[1].def.param_type = PF_Param_CHECKBOX;
        m_instance->params[2].def.param_type = PF_Param_POPUP;
        m_instance->params[3].def.param_type = PF_Param_FLOAT_SLIDER;
        // Install must run before any Checkout, since Checkout calls through m_inter's
        // checkout_param.
        m_host.Checkouts().Install(m_inter);
    }
    // Passes a time step of 1 and checks the returned error against expected, then returns the
    // definition as the call left it.
    PF_ParamDef Checkout(PF_ParamIndex index, A_long time, A_u_long scale, PF_Err expected = PF_Err_NONE) {
        PF_ParamDef def{};
        EXPECT_EQ(m_inter.checkout_param(aehost::ProjectSuites::EffectRefFor(*m_instance), index, time, 1,
                                         scale, &def),
                  expected);
        return def;
    }
    aehost::AeHost m_host;
    aehost::EffectInstance* m_instance = nullptr;
    PF_InteractCallbacks m_inter{};
};

TEST_F(ParamCheckoutTest, ValuesAtTheTimeInTheMemberOfTheirType) {
    m_instance->params[1].value = 1;
    // Keyframes sit at 0/24 s with value 2 and at 48/24 = 2 s with value 5.
    m_instance->params[2].keyframes = {{{0, 24}, 2}, {{48, 24}, 5}};
    m_instance->params[3].value = 37.5;
    // 47/24 s is just short of 2 s, so early reads 2; 2/1 is exactly 2 s, so late reads 5.
    PF_ParamDef box = Checkout(1, 0, 1), early = Checkout(2, 47, 24), late = Checkout(2, 2, 1),
                slider = Checkout(3, 0, 1);
    EXPECT_EQ(box.u.bd.value, 1);
    EXPECT_EQ(early.u.pd.value, 2);
    EXPECT_EQ(late.u.pd.value, 5) << "two seconds is the second keyframe";
    EXPECT_DOUBLE_EQ(slider.u.fs_d.value, 37.5);
    EXPECT_EQ(m_host.Checkouts().Outstanding(), 4);
    for (PF_ParamDef* def : {&box, &early, &late, &slider})
        EXPECT_EQ(m_inter.checkin_param(nullptr, def), PF_Err_NONE);
    EXPECT_EQ(m_host.Checkouts().Outstanding(), 0);
    EXPECT_TRUE(m_host.Checkouts().Violations().empty());
}

TEST_F(ParamCheckoutTest, BadIndexesInjectedFailuresAndStrayCheckinsAreRefused) {
    Checkout(4, 0, 1, PF_Err_INVALID_INDEX);
    // A time scale of 0 is refused as a bad callback parameter.
    Checkout(1, 0, 0, PF_Err_BAD_CALLBACK_PARAM);
    // Arms a PF_Err_OUT_OF_MEMORY failure for parameter 2's checkout.
    m_host.Checkouts().FailCheckoutAt(2, PF_Err_OUT_OF_MEMORY);
    Checkout(2, 0, 1, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(m_host.Checkouts().Outstanding(), 0) << "a failed checkout holds nothing";
    PF_ParamDef def{};
    // A definition that was never checked out is refused on checkin.
    EXPECT_NE(m_inter.checkin_param(nullptr, &def), PF_Err_NONE);
    EXPECT_EQ(m_host.Checkouts().Violations().size(), 2u);
}

}  // namespace
