/*
 * Tests the parameter utilities suite's state snapshots: one state for all parameters, one for all
 * but excluded ones, or one for a single index, plus a comparison that reports whether two
 * snapshots match. The test changes values and keyframes between snapshots to see which kinds of
 * snapshot notice each change.
 */
#include "aehost/ParamUtils.h"

#include <gtest/gtest.h>

#include "ae/AEGP_SuiteHandler.h"
#include "aehost/AeHost.h"

namespace {

class ParamUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        aehost::Project& project = m_host.GetProject();
        m_instance = &project.AddEffect(project.AddLayer(project.AddComp("comp"), nullptr), 1, 3);
    }
    PF_State State(PF_ParamIndex index) {
        PF_State state{};
        EXPECT_EQ(m_suites.Get<PF_ParamUtilsSuite3>().PF_GetCurrentState(
                      aehost::ProjectSuites::EffectRefFor(*m_instance), index, nullptr, nullptr, &state),
                  PF_Err_NONE);
        return state;
    }
    bool Same(const PF_State& a, const PF_State& b) {
        A_Boolean same = 2;
        EXPECT_EQ(m_suites.Get<PF_ParamUtilsSuite3>().PF_AreStatesIdentical(nullptr, &a, &b, &same),
                  PF_Err_NONE);
        // Any non-zero result from PF_AreStatesIdentical counts as identical.
        return same != 0;
    }
    aehost::AeHost m_host;
    AEGP_SuiteHandler m_suites{m_host.Basic()};
    aehost::EffectInstance* m_instance = nullptr;
};

TEST_F(ParamUtilsTest, StatesChangeWithValuesAndKeyframesButNotWithExcludedParameters) {
    const PF_State all = State(PF_ParamIndex_CHECK_ALL);
    EXPECT_TRUE(Same(all, State(PF_ParamIndex_CHECK_ALL)));
    // Parameter 3 is excluded after the all-parameters snapshot and before the snapshot that
    // honours exclusion.
    m_host.GetParamUtils().Exclude(*m_instance, 3);
    const PF_State honour = State(PF_ParamIndex_CHECK_ALL_HONOR_EXCLUDE);
    const PF_State one = State(1);
    // Changing excluded parameter 3 alters the all-parameters state, but not the honouring state
    // or parameter 1's own state.
    m_instance->params[3].value = 42;
    EXPECT_FALSE(Same(all, State(PF_ParamIndex_CHECK_ALL)));
    EXPECT_TRUE(Same(honour, State(PF_ParamIndex_CHECK_ALL_HONOR_EXCLUDE)))
        << "the excluded parameter does not count";
    EXPECT_TRUE(Same(one, State(1)));
    // A keyframe on parameter 1 changes its own state and also the honouring state, since
    // parameter 1 is not excluded.
    m_instance->params[1].keyframes.push_back({{1, 24}, 0.5});
    EXPECT_FALSE(Same(one, State(1)));
    EXPECT_FALSE(Same(honour, State(PF_ParamIndex_CHECK_ALL_HONOR_EXCLUDE)));
    PF_State state{};
    // Index 4 lies past the effect's parameters and is refused.
    EXPECT_EQ(m_suites.Get<PF_ParamUtilsSuite3>().PF_GetCurrentState(
                  aehost::ProjectSuites::EffectRefFor(*m_instance), 4, nullptr, nullptr, &state),
              PF_Err_INVALID_INDEX);
}

}  // namespace
