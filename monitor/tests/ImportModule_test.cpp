// The data-file import modules in the host: what they make of a file the host imports, what they tell the
// monitor, and what they hand the host to store in a saved project and take back from a reopened one.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "MonitorTest.h"
#include "PaintProject.h"
#include "aehost/Utf16Text.h"

namespace monitortest {
namespace {

using Bytes = std::vector<uint8_t>;

class ImportModuleTest : public MonitorTest {
  protected:
    // The host version decides whether the monitor registers its save hook; hosts before 13.9 have none,
    // and then the modules mark saved files themselves when the project is flattened.
    void Load(A_long minorVersion) {
        m_host.General().SetVersion(13, minorVersion);
        ASSERT_EQ(LoadMonitor(), PF_Err_NONE);
        ASSERT_EQ(LoadParsers(m_host), PF_Err_NONE);
        FetchStores();
    }

    std::string DataFile(const std::string& name) {
        std::filesystem::create_directories(m_dataHome / "files");
        const std::string path = (m_dataHome / "files" / name).string();
        std::ofstream(path, std::ios::binary) << "not read by the module";
        return path;
    }

    // Imports the file as the monitor does (new footage, then into the project).
    aehost::Item* Import(const std::string& path) {
        auto source = std::make_unique<aehost::FootageSource>();
        EXPECT_EQ(m_host.Imports().ImportFile(path, *source), PF_Err_NONE);
        return &m_host.GetProject().AddFootage("file", std::move(source), nullptr);
    }

    Bytes Options(const aehost::FootageSource& source) {
        const AEGP_MemorySuite1& memory = *m_host.Memory().MemorySuite();
        auto* handle = static_cast<AEGP_MemHandle>(source.options);
        AEGP_MemSize size = 0;
        void* data = nullptr;
        EXPECT_EQ(memory.AEGP_GetMemHandleSize(handle, &size), PF_Err_NONE);
        EXPECT_EQ(memory.AEGP_LockMemHandle(handle, &data), PF_Err_NONE);
        Bytes bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        memory.AEGP_UnlockMemHandle(handle);
        return bytes;
    }

    // Flattens the item of a freshly imported frame file whose entity is not kept yet.
    void ExpectFlatten(const std::string& name, uint64_t uid, bool markedSaved) {
        aehost::Item* item = Import(DataFile(name));
        TavrinEntityData* entity = m_frame->FindInStoreByUID(uid);
        ASSERT_NE(entity, nullptr);
        entity->keepFile = 0;
        Bytes flat;
        ASSERT_EQ(m_host.Imports().FlattenOptions(*item->source, flat), PF_Err_NONE);
        EXPECT_EQ(flat, NativeRecord());
        EXPECT_EQ(entity->keepFile != 0, markedSaved);
    }

    // The options record the macOS layout gives (this build's), laid out by hand: 368 bytes, width 720,
    // height 480, row bytes 2880, one frame (int64 each from 264), depth 32 at 304, duration 0 / 1 at 360.
    static Bytes NativeRecord() {
        Bytes record(368, 0);
        const auto put = [&record](std::size_t at, uint64_t value, std::size_t width) {
            for (std::size_t i = 0; i < width; ++i) record[at + i] = uint8_t(value >> (8 * i));
        };
        put(264, 720, 8);
        put(272, 480, 8);
        put(280, 2880, 8);
        put(288, 1, 8);
        put(304, 32, 2);
        put(364, 1, 4);
        return record;
    }
};

TEST_F(ImportModuleTest, EachPluginRegistersTheModuleOfItsKind) {
    Load(28);
    const char* const extensions[] = {".tqf", ".tqp", ".tqg", ".tqb"};
    ASSERT_EQ(m_host.Imports().ModuleCount(), 4u);
    for (const char* extension : extensions)
        EXPECT_GE(m_host.Imports().ModuleFor(std::string("/x/1") + extension), 0) << extension;
    EXPECT_EQ(m_host.Imports().ModuleFor("/x/1.png"), -1);
}

TEST_F(ImportModuleTest, AnImportedFileIsAStillWithTheOptionsRecordAndIsReportedToItsStore) {
    Load(28);
    const std::string path = DataFile("J\xC3\xBCrgen_4242.tqp");
    aehost::Item* item = Import(path);
    const aehost::FootageSource& source = *item->source;
    EXPECT_EQ(source.depth, 32);
    EXPECT_EQ(source.width, 720);
    EXPECT_EQ(source.height, 480);
    EXPECT_EQ(source.duration.value, 0);
    EXPECT_EQ(source.duration.scale, 1u);
    ASSERT_NE(source.options, nullptr);
    EXPECT_EQ(Options(source), NativeRecord());
    TavrinEntityData* entity = m_fill->FindInStoreByUID(4242);
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->imported);
    // The path reaches the monitor as it was, not narrowed to low bytes.
    EXPECT_EQ(entity->FilePath(), path);
    EXPECT_EQ(m_frame->FindInStoreByUID(4242), nullptr);
}

TEST_F(ImportModuleTest, WithoutTheSaveHookFlattenMarksTheFileSaved) {
    Load(8);
    ExpectFlatten("cache_777.tqf", 777, true);
}

TEST_F(ImportModuleTest, WithTheSaveHookFlattenMarksNothingButStillGivesTheFlatOptions) {
    Load(28);
    ExpectFlatten("778.tqf", 778, false);
}

TEST_F(ImportModuleTest, InflateOfAShortHandleCopiesOnlyWhatItHolds) {
    Load(28);
    aehost::FootageSource source;
    source.path = DataFile("31.tqg");
    source.moduleIndex = m_host.Imports().ModuleFor(source.path);
    const Bytes shortFlat(10, 0xAB);
    ASSERT_EQ(m_host.Imports().InflateOptions(source, shortFlat), PF_Err_NONE);
    ASSERT_NE(source.options, nullptr);
    const Bytes options = Options(source);
    ASSERT_EQ(options.size(), NativeRecord().size());
    EXPECT_EQ(Bytes(options.begin(), options.begin() + 10), shortFlat);
    EXPECT_EQ(std::count(options.begin() + 10, options.end(), 0), std::ptrdiff_t(options.size() - 10));
    // Reopening reports the file, so its entity exists again.
    EXPECT_NE(m_glimmet->FindInStoreByUID(31), nullptr);
    m_host.Imports().DisposeInSpec(source);
}

TEST_F(ImportModuleTest, AReopenedBrushFileIsReportedToTheBrushStore) {
    Load(28);
    aehost::FootageSource source;
    source.path = DataFile("55.tqb");
    source.moduleIndex = m_host.Imports().ModuleFor(source.path);
    ASSERT_EQ(m_host.Imports().InflateOptions(source, NativeRecord()), PF_Err_NONE);
    EXPECT_NE(m_brush->FindInStoreByUID(55), nullptr);
    m_host.Imports().DisposeInSpec(source);
}

TEST_F(ImportModuleTest, WithoutTheMonitorTheModulesStillImport) {
    ASSERT_EQ(LoadParsers(m_host), PF_Err_NONE);
    aehost::Item* item = Import(DataFile("9.tqf"));
    EXPECT_NE(item->source->options, nullptr);
}

}  // namespace
}  // namespace monitortest
