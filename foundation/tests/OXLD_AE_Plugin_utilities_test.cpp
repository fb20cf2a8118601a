/*
 * Tests the effect-identifier helpers against a small host project: a folder, a footage item, and
 * a three-layer composition whose middle layer carries the effect under test as its second effect.
 * The tests check that the identifier found for an instance holds ids and indices but no handles,
 * and that moving the layer or removing an effect changes it. They also cover how failing host
 * calls degrade the identifier, lookups of items and layers by id, the stream and effect wrappers,
 * and conversion between seconds and host times.
 */
#include "foundation/OXLD_AE_Plugin_utilities.h"

#include <gtest/gtest.h>

#include "AeHostTest.h"

namespace {

using aehost::EffectInstance;
using aehost::Layer;

// A project of a folder, a footage item and a composition of three layers; the middle layer carries
// two effects, and the effect under test is the second one.
class IdentifierTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        aehost::Project& project = m_host.GetProject();
        project.AddFolder("folder");
        aehost::Item& footage = project.AddFootage("footage");
        m_comp = &project.AddComp("comp");
        project.AddLayer(*m_comp, &footage);
        m_layer = &project.AddLayer(*m_comp, &footage);
        project.AddLayer(*m_comp, &footage);  // layers are added on top: m_layer is now index 1
        // This first effect sits before the one under test, so the latter's effectIndex is 1.
        project.AddEffect(*m_layer, 7, 3);
        m_effect = &project.AddEffect(*m_layer, 9, 3);
        // m_in is the in-data the host gives the loaded plugin for m_effect, and
        // OX_GetSelfIdentifier starts from it.
        m_in = m_host.MakeInData(m_host.LoadEffect(aehost::PluginPath(aehost::kDaubrixPluginName)), m_effect);
    }
    SPBasicSuite* Basic() { return m_host.Basic(); }
    AEGP_CompH CompHandle() { return reinterpret_cast<AEGP_CompH>(m_comp); }

    aehost::Comp* m_comp = nullptr;
    Layer* m_layer = nullptr;
    EffectInstance* m_effect = nullptr;
    PF_InData m_in{};
};

TEST_F(IdentifierTest, SelfIdentifierIsStorableAndNamesLayerCompAndEffectPosition) {
    const OX_AE_EffectIdentifier self = OX_GetSelfIdentifier(&m_in);
    // The handles stay null, so the identifier can be kept and resolved later from its ids and
    // indices.
    EXPECT_EQ(self.layer, nullptr);
    EXPECT_EQ(self.comp.comp, nullptr);
    EXPECT_EQ(self.comp.compItem, nullptr);
    EXPECT_EQ(self.layerID, m_layer->id);
    EXPECT_EQ(self.layerIndex, 1);
    EXPECT_EQ(self.comp.compItemID, m_comp->item->id);
    EXPECT_EQ(self.effectIndex, 1);
    EXPECT_TRUE(self == OX_GetSelfIdentifier(&m_in)) << "two calls for one instance agree";
}

TEST_F(IdentifierTest, MovingTheLayerOrReorderingEffectsChangesTheIdentity) {
    const OX_AE_EffectIdentifier before = OX_GetSelfIdentifier(&m_in);
    // Moving the layer from index 1 to 2 changes layerIndex, so the two identifiers differ even
    // though the layer id is the same.
    m_host.GetProject().MoveLayer(*m_comp, 1, 2);
    const OX_AE_EffectIdentifier moved = OX_GetSelfIdentifier(&m_in);
    EXPECT_FALSE(before == moved);
    EXPECT_EQ(moved.layerIndex, 2);
    // Removing the first effect makes the effect under test index 0.
    m_host.GetProject().RemoveEffect(*m_layer->effects.front());
    EXPECT_EQ(OX_GetSelfIdentifier(&m_in).effectIndex, 0);
}

TEST_F(IdentifierTest, FailingHostCallsGiveAnEmptyIdentifier) {
    // With these two calls failing nothing is found, and the result equals a default identifier.
    m_host.ProjectApi().FailFunction("AEGP_GetNewEffectForEffect", PF_Err_INTERNAL_STRUCT_DAMAGED);
    m_host.ProjectApi().FailFunction("AEGP_GetEffectLayer", PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(OX_GetSelfIdentifier(&m_in) == OX_AE_EffectIdentifier{});
    m_host.ProjectApi().ClearFailures();

    // A failing step of the effect-position walk leaves the position unknown but the rest found.
    m_host.ProjectApi().FailFunction("AEGP_GetStreamIndexInParent", PF_Err_INTERNAL_STRUCT_DAMAGED);
    const OX_AE_EffectIdentifier partial = OX_GetSelfIdentifier(&m_in);
    // -1 marks an unknown effect position.
    EXPECT_EQ(partial.effectIndex, -1);
    EXPECT_EQ(partial.layerID, m_layer->id);
}

TEST_F(IdentifierTest, MissingSuiteThrows516) {
    m_host.Suites().Withdraw<AEGP_PFInterfaceSuite1>();
    // Without the interface suite the lookup throws an int instead of returning an error.
    EXPECT_THROW(OX_GetSelfIdentifier(&m_in), int);
}

TEST_F(IdentifierTest, FindsItemsAndLayersByID) {
    EXPECT_EQ(OX_AE_FindItemByID(m_comp->item->id, Basic()), reinterpret_cast<AEGP_ItemH>(m_comp->item));
    EXPECT_EQ(OX_AE_FindItemByID(999, Basic()), nullptr);
    // 42 is a sentinel: a failed lookup must not write the index.
    A_long index = 42;
    EXPECT_EQ(OX_AE_FindLayerByID(CompHandle(), 999, &index, Basic()), nullptr);
    EXPECT_EQ(index, 42) << "an unknown layer leaves the index alone";
    EXPECT_EQ(OX_AE_FindLayerByID(CompHandle(), m_layer->id, &index, Basic()),
              reinterpret_cast<AEGP_LayerH>(m_layer));
    EXPECT_EQ(index, 1);
    aehost::Comp& empty = m_host.GetProject().AddComp("empty");
    // A composition without layers finds nothing, and a null index pointer is accepted.
    EXPECT_EQ(OX_AE_FindLayerByID(reinterpret_cast<AEGP_CompH>(&empty), m_layer->id, nullptr, Basic()),
              nullptr);
}

TEST_F(IdentifierTest, LayerByIdentifierTrustsAStoredIndexAndSearchesWithout) {
    OX_AE_LayerIdentifier byIndex;
    byIndex.layerID = 999;  // not compared when the index is known
    // With a stored index, the layer at that index is returned as it is, and its id is not
    // checked.
    byIndex.layerIndex = 0;
    byIndex.comp.compItemID = m_comp->item->id;
    EXPECT_EQ(OX_GetLayerByIdentifier(byIndex, Basic()),
              reinterpret_cast<AEGP_LayerH>(m_comp->layers[0].get()));
    EXPECT_EQ(byIndex.comp.comp, CompHandle()) << "the composition is remembered";

    // Without a stored index the layer is searched for by id, and the index found is written back.
    OX_AE_LayerIdentifier byId;
    byId.layerID = m_layer->id;
    byId.comp.compItemID = m_comp->item->id;
    EXPECT_EQ(OX_GetLayerByIdentifier(byId, Basic()), reinterpret_cast<AEGP_LayerH>(m_layer));
    EXPECT_EQ(byId.layerIndex, 1);

    OX_AE_LayerIdentifier nowhere;
    nowhere.comp.compItemID = 999;
    EXPECT_EQ(OX_GetLayerByIdentifier(nowhere, Basic()), nullptr);
    OX_AE_ProjectItemIdentifier item;
    item.itemID = 999;
    EXPECT_EQ(OX_GetProjectItemByIdentifier(item, Basic()), nullptr);
}

TEST_F(IdentifierTest, WrappersReadStreamsAndGiveEverythingBack) {
    // Parameter 2 holds a constant 0.25. Parameter 3 has two keyframes: 5 at time 0 and 6 at time
    // 2.
    m_effect->params[2].value = 0.25;
    m_effect->params[3].keyframes = {{{0, 1}, 5.0}, {{2, 1}, 6.0}};
    OX_AE_EffectObj effect(Basic());
    effect.identifier = OX_GetSelfIdentifier(&m_in);
    ASSERT_EQ(effect.GetByIdentifier(), PF_Err_NONE);
    ASSERT_NE(effect.effect, nullptr);

    OX_AE_ParamObj param(Basic());
    param.effect = effect.effect;
    param.paramIndex = 2;
    ASSERT_EQ(param.Aquire(), PF_Err_NONE);
    ASSERT_EQ(param.GetValue(), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(param.value.value.val.one_d, 0.25);
    ASSERT_EQ(param.GetValue(), PF_Err_NONE) << "a second read disposes the first value";
    EXPECT_EQ(m_host.ProjectApi().OutstandingStreamValues(), 1);
    // A constant parameter has no keyframes.
    EXPECT_EQ(param.GetNumKeyframes(), 0);

    param.paramIndex = 3;
    ASSERT_EQ(param.Aquire(), PF_Err_NONE);
    EXPECT_EQ(param.GetNumKeyframes(), 2);
    ASSERT_EQ(param.GetValue(), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(param.value.value.val.one_d, 5.0) << "read at layer time 0";

    param.paramIndex = 99;
    // An index past the effect's parameters fails and leaves no stream held.
    EXPECT_NE(param.Aquire(), PF_Err_NONE);
    EXPECT_EQ(param.stream, nullptr);
    EXPECT_EQ(param.value.Release(), PF_Err_NONE) << "nothing held, nothing to do";
    // The destructors give back the effect reference; the fixture checks nothing is left.
}

TEST_F(IdentifierTest, EffectByIdentifierOfAVanishedLayerHoldsNothing) {
    OX_AE_EffectObj effect(Basic());
    effect.identifier.layerID = 999;
    effect.identifier.comp.compItemID = m_comp->item->id;
    // A layer that no longer exists is not an error: the call succeeds with no effect held, and
    // Release then has nothing to give back.
    EXPECT_EQ(effect.GetByIdentifier(), PF_Err_NONE);
    EXPECT_EQ(effect.effect, nullptr);
    EXPECT_EQ(effect.Release(), PF_Err_NONE);
}

TEST(TimeConversion, SecondsAndHostTimes) {
    const A_Time oneAndAHalf = OX_Time2AETime(1.5);
    // 1.5 s is expressed on a scale of 3600: 1.5 x 3600 = 5400.
    EXPECT_EQ(oneAndAHalf.value, 5400);
    EXPECT_EQ(oneAndAHalf.scale, 3600u);
    EXPECT_EQ(OX_Time2AETime(-0.0002).value, 0) << "-0.72 truncated toward zero";
    EXPECT_EQ(OX_Time2AETime(-0.0004).value, -1) << "-1.44 truncated toward zero";
    // 1/24 s = 0.041666..., and -3600/3600 = -1.
    EXPECT_NEAR(OX_AETime2Time(A_Time{1, 24}), 0.0416666, 1e-6);
    EXPECT_DOUBLE_EQ(OX_AETime2Time(A_Time{-3600, 3600}), -1.0);
}

}  // namespace
