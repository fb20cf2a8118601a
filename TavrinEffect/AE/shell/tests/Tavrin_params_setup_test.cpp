// Parameter setup as the host sees it: the real Daubrix.so defining its parameters through add_param.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "AeHostTest.h"
#include "ParamGolden.h"
#include "ParamHostMapping.h"
#include "ParamText.h"
#include "aehost/EffectLifecycle.h"

namespace {

using tavrin::ArbHandler;

// Each test gets a freshly loaded Daubrix.so whose global setup has already succeeded, so
// parameter setup always follows it. After each test, global setdown runs before the base class's
// teardown.
class ParamsSetupTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        m_effect = &LoadDaubrix();
        ASSERT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    }
    void TearDown() override {
        EXPECT_EQ(Call(*m_effect, PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
        AeHostTest::TearDown();
    }
    // Which handler a refcon is, told by the default value it makes: 72 bytes for the state handler.
    ArbHandler RoleOfRefcon(const PF_ParamDef& def) {
        // An arbitrary-data definition without a refcon has no handler to ask, so it is reported
        // as NONE and the arb callbacks are not called.
        if (def.u.arb_d.refconPV == nullptr) return ArbHandler::NONE;
        PF_Handle value = nullptr;
        // The handler behind the refcon is identified by asking it for a new default value and
        // measuring that handle. The handle is disposed at once, so the probe leaves nothing
        // allocated.
        EXPECT_EQ(aehost::ArbNew(m_host, *m_effect, def, &value), PF_Err_NONE);
        const std::size_t size = m_host.Utils()->handles.host_get_handle_size(value);
        aehost::ArbDispose(m_host, *m_effect, def, value);
        // Any size other than 72 counts as the keyframe handler. For example, a 72-byte value
        // gives STATE and a 40-byte one gives KEYFRAME.
        return size == 72 ? ArbHandler::STATE : ArbHandler::KEYFRAME;
    }
    // Only the size of the definition's own default handle is checked here: 72 bytes gives STATE,
    // any other size gives NONE.
    ArbHandler MadeDefaultBy(const PF_ParamDef& def) {
        const std::size_t size = m_host.Utils()->handles.host_get_handle_size(def.u.arb_d.dephault);
        return size == 72 ? ArbHandler::STATE : ArbHandler::NONE;
    }
    std::string Line(A_long position, const PF_ParamDef& def) {
        // Parameters that are not arbitrary data skip both probes and pass NONE twice. The
        // position and the host-side description then make the single text line compared with the
        // golden file.
        const bool arb = def.param_type == PF_Param_ARBITRARY_DATA;
        const ArbHandler made = arb ? MadeDefaultBy(def) : ArbHandler::NONE;
        const ArbHandler refcon = arb ? RoleOfRefcon(def) : ArbHandler::NONE;
        return tavrin::FormatParamDescription(position, tavrin::DescribeHostDefinition(def, made, refcon));
    }

    aehost::EffectModule* m_effect = nullptr;
};

TEST_F(ParamsSetupTest, TheHostReceivesTheGoldenDefinitions) {
    ASSERT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    // The host's count includes definition 0, which has no golden line. That is why 118
    // definitions meet 117 golden lines.
    EXPECT_EQ(m_call.out.num_params, 118);
    const std::vector<std::string> golden = ReadParamGoldenLines();
    const auto& defs = m_effect->definitions;
    ASSERT_EQ(defs.size(), 118u);
    ASSERT_EQ(golden.size(), 117u);
    // Positions start at 1 and the golden lines are indexed one lower, so position 1 is compared
    // with golden[0]. A mismatch reports its position.
    for (A_long position = 1; position <= 117; ++position)
        EXPECT_EQ(Line(position, defs[position]), golden[position - 1]) << position;
    EXPECT_TRUE(m_effect->customUiRegistered);
    // Custom UI must be registered for exactly the composition, layer and effect windows together.
    EXPECT_EQ(m_effect->customUi.events, PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT);
}

// Fields read straight from the host's records, not through the description.
TEST_F(ParamsSetupTest, RecordsCarryTheHostValues) {
    ASSERT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    const auto& defs = m_effect->definitions;
    const PF_ParamDef& size = defs[18];
    EXPECT_STREQ(size.name, "Size");
    EXPECT_EQ(size.param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_EQ(size.u.fs_d.valid_max, 1000);
    EXPECT_EQ(size.u.fs_d.slider_max, 500);
    EXPECT_FLOAT_EQ(size.u.fs_d.curve_tolerance, 0.05f);
    EXPECT_EQ(defs[9].u.pd.num_choices, 4) << "Draw Mode declares 4, names 3";
    // The last definition's id (120) differs from its position (117), so ids cannot be taken for
    // positions.
    EXPECT_EQ(defs[117].uu_id, 120);
    // Arbitrary-data parameters 5 and 6 share one refcon, and 114 and 115 share another. The two
    // pairs use different refcons.
    EXPECT_EQ(defs[5].u.arb_d.refconPV, defs[6].u.arb_d.refconPV);
    EXPECT_EQ(defs[114].u.arb_d.refconPV, defs[115].u.arb_d.refconPV);
    EXPECT_NE(defs[5].u.arb_d.refconPV, defs[114].u.arb_d.refconPV);
    EXPECT_EQ(defs[113].flags, PF_ParamFlag_COLLAPSE_TWIRLY) << "the Utilities group end starts collapsed";
}

// "Frame Step" declares a default below its own minimum; the host holds a new instance's value inside
// the valid range, so the onion skin reads a step of 1.
TEST_F(ParamsSetupTest, FrameStepDefaultsBelowItsMinimumAndTheHostHoldsTheValueAtOne) {
    ASSERT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_NONE);
    const PF_ParamDef& step = m_effect->definitions[70];
    EXPECT_STREQ(step.name, "Frame Step");
    EXPECT_EQ(step.u.slider_d.dephault, 0);
    EXPECT_EQ(step.u.slider_d.valid_min, 1);
    aehost::Layer& layer = m_host.GetProject().AddLayer(m_host.GetProject().AddComp("comp"),
                                                        &m_host.GetProject().AddFootage("f"));
    aehost::EffectInstance* instance = nullptr;
    ASSERT_EQ(aehost::ApplyEffect(m_host, *m_effect, layer, &instance), PF_Err_NONE);
    // The definition declares 0 as its default, but the applied instance starts at valid_min, 1.
    EXPECT_EQ(instance->params[70].value, 1);
    EXPECT_EQ(aehost::RemoveEffect(m_host, *m_effect, *instance), PF_Err_NONE);
}

// The failing definition and those after it are not added; nothing the effect made is left behind.
TEST_F(ParamsSetupTest, AddParamFailureStopsTheSetup) {
    // The same loaded effect runs parameter setup once per failing position. The definition count
    // equals the failing position each time, so position 1 keeps only definition 0. The count
    // starting over on each run shows that definitions are not carried over between runs.
    for (A_long position : {1, 5, 57, 114, 117}) {
        m_host.ParamsSetup().FailAddParamAt(position, PF_Err_OUT_OF_MEMORY);
        EXPECT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_OUT_OF_MEMORY) << position;
        EXPECT_EQ(m_effect->definitions.size(), static_cast<std::size_t>(position)) << position;
        EXPECT_FALSE(m_effect->customUiRegistered) << position;
        // A failed setup reports no parameters at all, not the number added before the failure.
        EXPECT_EQ(m_call.out.num_params, 0) << position;
    }
    // Clears the injected add_param failure before teardown runs setdown.
    m_host.ParamsSetup().FailAddParamAt(0, PF_Err_NONE);
}

TEST_F(ParamsSetupTest, RegisterUiFailureIsReturnedAfterAllParameters) {
    m_host.ParamsSetup().FailRegisterUi(PF_Err_INVALID_CALLBACK);
    // The UI registration error is still returned, even though every definition was added and the
    // full count was reported.
    EXPECT_EQ(Call(*m_effect, PF_Cmd_PARAMS_SETUP), PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(m_effect->definitions.size(), 118u);
    EXPECT_EQ(m_call.out.num_params, 118);
    // Clears the injected registration failure before teardown.
    m_host.ParamsSetup().FailRegisterUi(PF_Err_NONE);
}

}  // namespace
