/*
 * Builds the stage for the smart-render tests. SetUp writes footage into a per-test folder, loads
 * the monitor and Daubrix, and applies the effect to a layer. The Add* helpers write paint data
 * files and report them to the monitor. KeyPaint and ShowGlimmetPaint name those files through the
 * effect's parameters. Render runs pre-render and then render, checks that everything checked out
 * was checked in, and reads the output as float. TearDown unloads the effect, shuts the monitor
 * down and reports the host's leaks.
 */
#include "SmartRenderFixture.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "AeHostTest.h"
#include "DataFileIO.h"
#include "DataFilePath.h"
#include "PaintPayload.h"
#include "ParamPositions.h"
#include "TavrinEntityTypes.h"
#include "TavrinSuiteHandler.h"
#include "ae/AEGP_SuiteHandler.h"
#include "aehost/EffectLifecycle.h"
#include "aehost/ImageFiles.h"
#include "shell/KeyInfo.h"
#include "shell/TavrinKeyframes.h"

namespace render_test {

namespace {

// Red at x = 11 is 115, and green at y = 7 is 145: both fit a byte for the 12 by 8 layer.
A_u_char FootageRed(int x) {
    return A_u_char(10 * x + 5);
}
A_u_char FootageGreen(int y) {
    return A_u_char(20 * y + 5);
}

aehost::Item& MakeFootage(aehost::AeHost& host, const std::filesystem::path& folder) {
    PF_EffectWorld* world = host.GetWorlds().NewHostWorld(AEGP_WorldType_8, kLayerWidth, kLayerHeight, true);
    for (int y = 0; y < kLayerHeight; ++y)
        for (int x = 0; x < kLayerWidth; ++x)
            reinterpret_cast<PF_Pixel*>(static_cast<char*>(world->data) + world->rowbytes * y)[x] = {
                255, FootageRed(x), FootageGreen(y), 100};
    const std::string path = (folder / "plate.png").string();
    // An empty string from WriteImageFile means the file was written.
    EXPECT_EQ(aehost::WriteImageFile(path, *world, AEGP_WorldType_8), "");
    host.GetWorlds().ReleaseWorld(world);
    return host.Render().ImportFootage(host.GetProject(), path);
}

// The output's pixels as float and its rows without padding.
Rendered Read(const PF_EffectWorld& out, AEGP_WorldType depth) {
    Rendered r;
    r.width = out.width, r.height = out.height;
    const int pixelBytes = aehost::PixelBytesOf(depth);
    for (int y = 0; y < out.height; ++y) {
        // The row offset is widened to 64 bits before the multiply, and rows are stepped by
        // rowbytes, which may be more than width times pixel size.
        const auto* row = static_cast<const uint8_t*>(out.data) + int64_t(out.rowbytes) * y;
        // Only the width's pixel bytes are kept, so the padding of each row is left out of bytes.
        r.bytes.insert(r.bytes.end(), row, row + size_t(out.width) * pixelBytes);
        for (int x = 0; x < out.width; ++x) {
            const uint8_t* p = row + size_t(x) * pixelBytes;
            if (depth == AEGP_WorldType_8) {
                const auto& q = *reinterpret_cast<const PF_Pixel*>(p);
                r.pixels.push_back({q.alpha / 255.0f, q.red / 255.0f, q.green / 255.0f, q.blue / 255.0f});
            } else if (depth == AEGP_WorldType_16) {
                const auto& q = *reinterpret_cast<const PF_Pixel16*>(p);
                // The 16-bit channels run from 0 to 32768, so 32768 maps to 1.0.
                r.pixels.push_back(
                    {q.alpha / 32768.0f, q.red / 32768.0f, q.green / 32768.0f, q.blue / 32768.0f});
            } else {
                // Any depth other than 8 and 16 bits is taken as float and copied as it is.
                r.pixels.push_back(*reinterpret_cast<const PF_PixelFloat*>(p));
            }
        }
    }
    return r;
}

}  // namespace

PF_PixelFloat SmartRenderFixture::FootagePixel(int x, int y) {
    return {1.0f, FootageRed(x) / 255.0f, FootageGreen(y) / 255.0f, 100 / 255.0f};
}

void SmartRenderFixture::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A random suffix keeps the folders of runs that share a test name apart.
    m_folder = std::filesystem::temp_directory_path() /
               (std::string("daubrix_render_") + info->name() + "_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(m_folder);
    // The monitor is loaded before the effect, which reports its data files to it.
    ASSERT_EQ(m_host.General().Load(aehost::PluginPath("Daubrix_monitor")), PF_Err_NONE);
    m_effect = &m_host.LoadEffect(aehost::PluginPath(aehost::kDaubrixPluginName));
    aehost::EffectCall call;
    // Global setup comes before parameter setup, as a host calls them.
    ASSERT_EQ(m_host.Call(*m_effect, PF_Cmd_GLOBAL_SETUP, call), PF_Err_NONE);
    ASSERT_EQ(m_host.Call(*m_effect, PF_Cmd_PARAMS_SETUP, call), PF_Err_NONE);
    aehost::Project& project = m_host.GetProject();
    aehost::Comp& comp = project.AddComp("comp");
    comp.width = kLayerWidth, comp.height = kLayerHeight;
    // The footage is written and imported into the folder before the layer that shows it is added.
    m_layer = &project.AddLayer(comp, &MakeFootage(m_host, m_folder));
    ASSERT_EQ(aehost::ApplyEffect(m_host, *m_effect, *m_layer, &m_instance), PF_Err_NONE);
}

void SmartRenderFixture::TearDown() {
    // m_effect stays null when SetUp stopped before loading the effect, and then there is nothing
    // to unload.
    if (m_effect != nullptr) {
        EXPECT_EQ(aehost::UnloadEffect(m_host, *m_effect), PF_Err_NONE);
    }
    m_host.General().Shutdown();
    // Leaks are read after shutdown, so whatever the monitor still holds then counts as a leak.
    for (const std::string& leak : m_host.Leaks()) ADD_FAILURE() << leak;
    std::filesystem::remove_all(m_folder);
}

uint64_t SmartRenderFixture::AddDataFile(int32_t kind, const void* samples, size_t count, size_t sampleSize) {
    // Each data file takes a fresh identifier from 1000 upward, shared with the state identifiers
    // of ShowGlimmetPaint.
    const uint64_t uid = m_nextUid++;
    const std::optional<int32_t> size = tavrin::PaintDataSize(kind, int64_t(count));
    EXPECT_TRUE(size.has_value());
    // The buffer holds the kind's data size for count samples plus eight zero bytes. The header
    // and the samples are then written into it.
    std::vector<uint8_t> payload(size_t(*size) + 8, 0);
    tavrin::PaintPayloadInfo header;
    header.kind = tavrin::TavrinEntityTypes(kind);
    header.width = kLayerWidth, header.height = kLayerHeight, header.count = int32_t(count);
    // The samples are copied to the kind's elements offset, the same offset that the header
    // records.
    const int32_t offset = tavrin::FindEntityKind(kind)->layout.elementsOffset;
    header.elementsOffset = offset, header.elementSize = int32_t(sampleSize), header.dataSize = *size;
    EXPECT_TRUE(tavrin::WritePaintPayloadHeader(header, payload));
    std::memcpy(payload.data() + offset, samples, count * sampleSize);
    const std::string path = (m_folder / tavrin::DataFileName(uid, kind)).string();
    EXPECT_EQ(tavrin::WriteDataFile(path, std::span<const uint8_t>(payload)),
              tavrin::DataFileWriteResult::kWritten);
    // The monitor learns of the file only through this report. A file that is not reported is not
    // one the monitor knows.
    WithTavrinSuite(m_host.Basic(), [&](const AEGP_TavrinSuite1& suite) {
        EXPECT_EQ(suite.ReportFileImported(path.c_str()), PF_Err_NONE);
    });
    return uid;
}

uint64_t SmartRenderFixture::AddFramePaint(const std::vector<tavrin::TavrinFrameSampleData>& samples) {
    return AddDataFile(tavrin::kTavrinFramePaint, samples.data(), samples.size(), sizeof(samples[0]));
}

uint64_t SmartRenderFixture::AddFill(const std::vector<tavrin::TavrinFillSampleData>& samples) {
    return AddDataFile(tavrin::kTavrinFillPaint, samples.data(), samples.size(), sizeof(samples[0]));
}

uint64_t SmartRenderFixture::AddGlimmetPaint(const std::vector<tavrin::TavrinGlimmetSampleData>& samples) {
    return AddDataFile(tavrin::kTavrinGlimmetPaint, samples.data(), samples.size(), sizeof(samples[0]));
}

void SmartRenderFixture::ShowGlimmetPaint(uint64_t uid) {
    PF_InData in = m_host.MakeInData(*m_effect, m_instance);
    AEGP_SuiteHandler suites(m_host.Basic());
    AEGP_EffectRefH effect = nullptr;
    // The effect reference obtained here is disposed at the end, so the host's count of
    // outstanding references stays even.
    ASSERT_EQ(suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetNewEffectForEffect(0, in.effect_ref, &effect),
              PF_Err_NONE);
    uint8_t bytes[72];
    // Each call writes a new state identifier, so successive calls give distinct state values even
    // for the same paint.
    WriteStateValue(bytes, {m_nextUid++, uid});
    EXPECT_EQ(SetArbParamBytes(&in, effect, tavrin::kParamEffectDataState, bytes), PF_Err_NONE);
    EXPECT_EQ(suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effect), PF_Err_NONE);
}

aehost::Layer& SmartRenderFixture::AddFloatLayer(const std::string& name,
                                                 const std::vector<PF_PixelFloat>& pixels, int width,
                                                 int height) {
    PF_EffectWorld* world = m_host.GetWorlds().NewHostWorld(AEGP_WorldType_32, width, height, true);
    // pixels must hold width times height values, laid out row after row. Each row is copied into
    // the world, whose rows may be padded.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<char*>(world->data) + world->rowbytes * y, &pixels[size_t(y) * width],
                    size_t(width) * sizeof(PF_PixelFloat));
    const std::string path = (m_folder / (name + ".exr")).string();
    EXPECT_EQ(aehost::WriteImageFile(path, *world, AEGP_WorldType_32), "");
    m_host.GetWorlds().ReleaseWorld(world);
    aehost::Item& item = m_host.Render().ImportFootage(m_host.GetProject(), path);
    aehost::Layer& layer = m_host.GetProject().AddLayer(*m_layer->comp, &item);
    // Below the effect's layer: the composition's layers are listed top first.
    auto& layers = m_layer->comp->layers;
    // std::rotate moves the first listed layer to the end of the list, which is the bottom of the
    // stack.
    std::rotate(layers.begin(), layers.begin() + 1, layers.end());
    return layer;
}

void SmartRenderFixture::KeyPaint(int position, uint64_t uid, A_long frame) {
    PF_InData in = m_host.MakeInData(*m_effect, m_instance);
    AEGP_SuiteHandler suites(m_host.Basic());
    AEGP_EffectRefH effect = nullptr;
    ASSERT_EQ(suites.Get<AEGP_PFInterfaceSuite1>().AEGP_GetNewEffectForEffect(0, in.effect_ref, &effect),
              PF_Err_NONE);
    // The key time is the frame at a time scale of 24, so frame 48 is two seconds.
    EXPECT_EQ(SetFrameKeyframe(&in, effect, {frame, 24}, uid, 0, position), PF_Err_NONE);
    EXPECT_EQ(suites.Get<AEGP_EffectSuite3>().AEGP_DisposeEffect(effect), PF_Err_NONE);
}

void SmartRenderFixture::SetParam(int position, double value) {
    // Writes into the instance's parameter directly, where the next render reads it.
    m_instance->params[size_t(position)].value = value;
}

Rendered SmartRenderFixture::Render(A_long frame, aehost::SmartRenderSession::Settings settings) {
    // The time of any settings passed in is overwritten, so a caller sets only the depth and other
    // settings.
    settings.time = {frame, 24};
    aehost::SmartRenderSession session(m_host, *m_instance, settings);
    Rendered r;
    aehost::EffectCall call;
    PF_InData in = session.InData(*m_effect);
    in.time_step = in.local_time_step = 1;  // one frame at the time scale of 24
    r.preRender = m_host.CallWithInData(*m_effect, PF_Cmd_SMART_PRE_RENDER, call, m_instance,
                                        session.PreRenderExtra(), in);
    // The host renders only what a pre-render set up; a failed one is the render's result.
    r.render = r.preRender != PF_Err_NONE ? r.preRender
                                          : m_host.CallWithInData(*m_effect, PF_Cmd_SMART_RENDER, call,
                                                                  m_instance, session.RenderExtra(), in);
    // These checks run whatever the render returned, so a failed render must also check in
    // everything it checked out.
    EXPECT_EQ(session.OutstandingPixels(), 0) << "every checkout is checked in";
    EXPECT_EQ(m_host.Checkouts().Outstanding(), 0) << "every parameter is checked in";
    for (const std::string& v : session.Violations()) ADD_FAILURE() << v;
    EXPECT_EQ(session.OutstandingChannels(), 0) << "every channel is checked in";
    // The identifiers are recorded before the session ends, so tests can see what pre-render asked
    // for.
    for (const auto& [id, checkout] : session.Checkouts()) r.checkoutIds.push_back(id);
    EXPECT_EQ(m_host.Render().OutstandingReceipts(), 0) << "every item render is checked in";
    EXPECT_EQ(m_host.Render().OutstandingOptions(), 0);
    if (session.Output() != nullptr) {
        // The output is read at the depth the settings asked for. The codes and checkout
        // identifiers carry over into the read result.
        Rendered read = Read(*session.Output(), settings.depth);
        read.preRender = r.preRender, read.render = r.render, read.checkoutIds = r.checkoutIds;
        r = std::move(read);
    }
    return r;
}

}  // namespace render_test
