// The effect of a scenario layer as the effect sees it: parameter values in its definitions and paint
// keyframes read back through the Stream Suite at the frames' times.
#include "ScenarioEffect.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AeHostTest.h"
#include "DataFileIO.h"
#include "ScenarioData.h"
#include "ScenarioTestFiles.h"
#include "ae/AEGP_SuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "foundation/OXLDSerializedData.h"

namespace {

constexpr std::size_t kRenderPaintPosition = 92;
// Unlike "Render Paint", this parameter is named in the tests by its position, written as the
// decimal string "4".
constexpr std::size_t kPaintOnTransparentPosition = 4;

// Each test gets a fresh Daubrix instance on a new layer; m_effect is filled in by
// ApplyDaubrixOnNewLayer, and SetUp stops the test if no instance came back.
class ScenarioEffectTest : public aehost::AeHostTest {
  protected:
    void SetUp() override {
        m_instance = ApplyDaubrixOnNewLayer(m_effect);
        ASSERT_NE(m_instance, nullptr);
        // 8 x 8 at 24 fps for one second, the same size as the frame-paint payloads that Key
        // writes.
        m_comp.width = 8, m_comp.height = 8, m_comp.frameRate = 24, m_comp.duration = 1;
    }
    void TearDown() override {
        // The effect is unloaded before the base fixture's teardown runs, and unloading must
        // report no error.
        EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
        AeHostTest::TearDown();
    }
    // Writes a one-sample, fully weighted 8 x 8 frame-paint file named `name` into m_files and
    // returns a keyframe at `frame` naming it; a name such as "7001.tqf" becomes the entity the
    // tests read back.
    aehost::ScenarioKeyframe Key(int frame, const std::string& name) {
        tavrin::TavrinFrameSampleData sample;
        sample.alpha = 1, sample.paintWeight = 1;
        const auto payload = aehost::FramePaintPayload(8, 8, std::span(&sample, 1));
        EXPECT_EQ(tavrin::WriteDataFile(m_files.File(name), payload), tavrin::DataFileWriteResult::kWritten);
        return {"key", frame, m_files.File(name)};
    }
    // The content identifier of the "Paint Keyframes" value the Stream Suite gives at a frame.
    std::uint64_t PaintEntityAt(int frame) {
        AEGP_SuiteHandler suites(m_host.Basic());
        const AEGP_StreamSuite9& streams = suites.Get<AEGP_StreamSuite9>();
        AEGP_EffectRefH effectRef = nullptr;
        AEGP_StreamRefH stream = nullptr;
        suites.Get<AEGP_EffectSuite3>().AEGP_GetLayerEffectByIndex(
            0, reinterpret_cast<AEGP_LayerH>(m_instance->layer), 0, &effectRef);
        EXPECT_EQ(
            streams.AEGP_GetNewEffectStreamByIndex(0, effectRef, A_long(PaintKeyframesIndex()), &stream),
            PF_Err_NONE);
        AEGP_StreamValue2 value{};
        const A_Time time = aehost::FrameTime(m_comp, frame);
        // Reads at layer time, so frame 20 is 20/24 s into the layer.
        EXPECT_EQ(streams.AEGP_GetNewStreamValue(0, stream, AEGP_LTimeMode_LayerTime, &time, false, &value),
                  PF_Err_NONE);
        std::uint8_t bytes[aehost::kKeyframeValueSize] = {};
        const PF_HandleCallbacks& handles = m_host.Utils()->handles;
        // The copy is capped at kKeyframeValueSize, and a shorter handle leaves the rest of the
        // buffer zero.
        const std::size_t size =
            std::min<std::size_t>(handles.host_get_handle_size(value.val.arbH), sizeof bytes);
        std::memcpy(bytes, handles.host_lock_handle(value.val.arbH), size);
        handles.host_unlock_handle(value.val.arbH);
        // Releases the value, the stream and then the effect reference that were obtained above.
        streams.AEGP_DisposeStreamValue(&value);
        streams.AEGP_DisposeStream(stream);
        suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effectRef);
        return ReadU64(bytes, kArbContentUIDOffset);
    }
    std::size_t PaintKeyframesIndex() const {
        // The empty first field leaves only the parameter's name to find it by.
        return aehost::ResolveParam(*m_instance, {"", aehost::kPaintKeyframesName, 0});
    }

    aehost::EffectModule* m_effect = nullptr;
    aehost::EffectInstance* m_instance = nullptr;
    aehost::ScenarioComposition m_comp;
    aehost::testing::Scratch m_files;
    // m_data is the data folder that ConfigureEffect is given; the keyframes' files land there, as
    // the second test checks for 7002.tqf.
    aehost::testing::Scratch m_data;
};

TEST_F(ScenarioEffectTest, ValuesGoIntoTheDefinitionsByNameAndByPosition) {
    aehost::ScenarioEffect described;
    // One value names its parameter, the other names its position; both must reach the same
    // definitions.
    described.params = {{"a", "Render Paint", 4}, {"b", std::to_string(kPaintOnTransparentPosition), 0}};
    aehost::ConfigureEffect(m_host, *m_effect, *m_instance, described, m_comp, m_data.Path());
    EXPECT_EQ(aehost::ResolveParam(*m_instance, described.params[0]), kRenderPaintPosition);
    EXPECT_EQ(m_instance->params[kRenderPaintPosition].def.u.pd.value, 4);
    EXPECT_EQ(m_instance->params[kPaintOnTransparentPosition].def.u.bd.value, 0);
    EXPECT_DOUBLE_EQ(m_instance->params[kRenderPaintPosition].value, 4);
}

// Each keyframe's value names its file's entity from its time on; before the first keyframe the first
// one holds, as the host holds keyframed values.
TEST_F(ScenarioEffectTest, PaintKeyframesNameTheirEntitiesFromTheirFrameOn) {
    aehost::ScenarioEffect described;
    // Listed out of order: frame 3's key is still the earliest, so it also governs frame 0, and
    // frame 6's key governs from 6 on.
    described.paintKeyframes = {Key(6, "7002.tqf"), Key(3, "7001.tqf")};
    aehost::ConfigureEffect(m_host, *m_effect, *m_instance, described, m_comp, m_data.Path());
    EXPECT_EQ(PaintEntityAt(0), 7001u);
    EXPECT_EQ(PaintEntityAt(3), 7001u);
    EXPECT_EQ(PaintEntityAt(5), 7001u);
    EXPECT_EQ(PaintEntityAt(6), 7002u);
    EXPECT_EQ(PaintEntityAt(20), 7002u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_data.Path()) / "7002.tqf"));
}

TEST_F(ScenarioEffectTest, AFileNotNamedByAnIdentifierGetsOneFromItsBytes) {
    const aehost::ScenarioKeyframe key = Key(0, "stroke.tqf");
    // "stroke.tqf" has no numeric name, so the identifier comes from the file's bytes; it must be
    // nonzero and the same on a second call.
    const std::uint64_t id = aehost::DataFileIdentifier(key.file);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(aehost::DataFileIdentifier(key.file), id) << "one file, one entity";
    aehost::ScenarioEffect described;
    described.paintKeyframes = {key};
    aehost::ConfigureEffect(m_host, *m_effect, *m_instance, described, m_comp, m_data.Path());
    EXPECT_EQ(PaintEntityAt(0), id);
}

}  // namespace
