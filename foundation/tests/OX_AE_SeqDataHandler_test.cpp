// The generic sequence-data handler through the headless host's handle and memory suites: a small
// record type is set up, flattened, set up again from its flat form and set down, and damaged flat
// data is refused without reading past the handle.
#include "foundation/OX_AE_SeqDataHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "AeHostTest.h"

namespace {

// Raised by each NoteRecord constructor and lowered by each destructor; TearDown requires it back
// at 0.
int g_liveRecords = 0;

// A record with a value kept in the struct and a name kept in the flat form's tail.
class NoteRecord : public OX_AE_SessionData {
  public:
    NoteRecord() { ++g_liveRecords; }
    ~NoteRecord() override { --g_liveRecords; }
    // For "glaze" this is 4 + 5 = 9, the tail the flatten test adds after sizeof(NoteRecord).
    std::size_t FlatSize() const override { return sizeof(uint32_t) + name.size(); }
    void Flatten(std::span<uint8_t> out, PF_InData*) const override {
        const auto length = static_cast<uint32_t>(name.size());
        std::memcpy(out.data(), &value, sizeof value);
        std::memcpy(out.data() + sizeof value, &length, sizeof length);
        std::memcpy(out.data() + sizeof value + sizeof length, name.data(), name.size());
    }
    bool Unflatten(std::span<const uint8_t> in, PF_InData*) override {
        uint32_t length = 0;
        // Needs at least the value and the length word, 12 bytes, before reading the length.
        if (in.size() < sizeof value + sizeof length) return false;
        std::memcpy(&length, in.data() + sizeof value, sizeof length);
        // The check above keeps the subtraction from wrapping. With 17 bytes and a name of 5, 5 ≤
        // 17 − 12 passes, and a length of 6 is refused.
        if (length > in.size() - sizeof value - sizeof length) return false;
        // The value is read only once the length has passed, so a refused read leaves the record
        // as it was built.
        std::memcpy(&value, in.data(), sizeof value);
        name.assign(reinterpret_cast<const char*>(in.data()) + sizeof value + sizeof length, length);
        return true;
    }
    int64_t value = 0;
    std::string name;
};

// Supplies the block size and builds and destroys records in blocks the base handler owns.
// failConstruction makes setup throw the plain int 77.
class NoteHandler : public OX_AE_SeqDataHandler {
  public:
    using OX_AE_SeqDataHandler::OX_AE_SeqDataHandler;
    bool failConstruction = false;

  protected:
    std::size_t GetSessionDataStructSize() const override { return sizeof(NoteRecord); }
    OX_AE_SessionData* ConstructSessionData(void* block) override {
        if (failConstruction) throw 77;
        // Placement new into the base's block, which is sized by GetSessionDataStructSize above.
        return new (block) NoteRecord();
    }
    void DestroySessionData(OX_AE_SessionData* record) override {
        // Only the destructor runs; the block's memory stays with the handler, which did not get
        // it from new.
        static_cast<NoteRecord*>(record)->~NoteRecord();
    }
};

class SeqDataHandlerTest : public aehost::AeHostTest {
  protected:
    // The instance starts with null sequence data, so the first SETUP creates it. The handler
    // reads time through the lambda, so tests move the clock by changing m_now.
    void SetUp() override {
        aehost::EffectInstance& instance = AddEffectOnNewLayer(1);
        m_instance = &instance;
        m_in = m_host.MakeInData(LoadDaubrix(), &instance);
        m_in.sequence_data = nullptr;
        m_handler = std::make_unique<NoteHandler>(m_host.Basic(), [this] { return m_now; });
    }
    void TearDown() override {
        // Records retired by setdown still count until the handler is destroyed, so the
        // live-record check comes after the reset.
        if (m_in.sequence_data != nullptr) Run(PF_Cmd_SEQUENCE_SETDOWN);
        m_handler.reset();
        EXPECT_EQ(g_liveRecords, 0) << "every record is destroyed with its block";
        AeHostTest::TearDown();
    }
    // One host call: the output starts with the sequence data the host passes in.
    PF_Err Run(PF_Cmd cmd, void* extra = nullptr) {
        m_out = PF_OutData{};
        // Each call starts its output with the current data and feeds the result back as input,
        // chaining calls as the host does.
        m_out.sequence_data = m_in.sequence_data;
        const PF_Err err = m_handler->AECall(cmd, &m_in, &m_out, extra);
        m_in.sequence_data = m_out.sequence_data;
        return err;
    }
    NoteRecord* Record() { return static_cast<NoteRecord*>(m_handler->SessionDataOf(&m_in)); }
    std::span<uint8_t> Bytes(PF_Handle handle) {
        // Spans the whole handle at the size the host reports, so damage and reads cover exactly
        // what the host holds.
        return {static_cast<uint8_t*>(*handle), m_host.Utils()->handles.host_get_handle_size(handle)};
    }
    // A flat handle of the record, the live one disposed as the host's flatten does.
    PF_Handle SetUpAndFlatten(int64_t value, const std::string& name) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(Run(PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
        Record()->value = value;
        Record()->name = name;
        EXPECT_EQ(Run(PF_Cmd_SEQUENCE_FLATTEN), PF_Err_NONE);
        return m_in.sequence_data;
    }

    // The clock starts at 500 seconds; only differences from it matter.
    OX_ClockSeconds m_now = 500.0;
    aehost::EffectInstance* m_instance = nullptr;
    PF_InData m_in{};
    PF_OutData m_out{};
    std::unique_ptr<NoteHandler> m_handler;
};

TEST_F(SeqDataHandlerTest, SetupGivesTheInstanceAFreshRecord) {
    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
    ASSERT_NE(m_in.sequence_data, nullptr);
    const OX_AE_SeqData header = ReadSeqDataHeader(m_in.sequence_data);
    EXPECT_EQ(header.isFlat, 0);
    EXPECT_EQ(header.freshBlock, 1);
    EXPECT_EQ(header.needsAssociation, 1);
    EXPECT_NE(header.instanceUID, 0u);
    // The handle is exactly the header's size, so the record itself lives outside the handle.
    EXPECT_EQ(Bytes(m_in.sequence_data).size(), kSeqDataHeaderSize);
    ASSERT_NE(Record(), nullptr);
    EXPECT_EQ(g_liveRecords, 1);
    EXPECT_EQ(m_handler->SessionMem().LiveCount(), 1u);

    ASSERT_EQ(Run(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    const OX_AE_SeqData associated = ReadSeqDataHeader(m_in.sequence_data);
    EXPECT_EQ(associated.needsAssociation, 0);
    EXPECT_EQ(associated.freshBlock, 0);
    // A record becomes an instance's only after UPDATE_PARAMS_UI associates it; the count was not
    // checked before that.
    EXPECT_EQ(m_handler->SessionMem().InstanceCount(), 1u);
}

TEST_F(SeqDataHandlerTest, FlattenAndResetupCarryTheRecordAcross) {
    PF_Handle flat = SetUpAndFlatten(-42, "glaze");
    const std::span<uint8_t> bytes = Bytes(flat);
    EXPECT_EQ(ReadSeqDataHeader(flat).isFlat, 1);
    // For {−42, "glaze"}, the tail after the record struct is 4 + 5 = 9 bytes.
    EXPECT_EQ(bytes.size(), kSeqDataHeaderSize + kSessionFlatExtraBytes + sizeof(NoteRecord) + 4 + 5);
    int64_t kind = 0;
    std::memcpy(&kind, bytes.data() + 194, sizeof kind);
    EXPECT_EQ(kind, kSessionFlatKindTag);
    EXPECT_EQ(bytes[222], 1) << "the record is held inline";
    EXPECT_EQ(m_handler->SessionMem().InstanceCount(), 0u) << "the flat instance drops its record";

    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
    // Resetup of flat data makes a new live handle rather than reusing the flat one.
    EXPECT_NE(m_in.sequence_data, flat);
    EXPECT_EQ(ReadSeqDataHeader(m_in.sequence_data).isFlat, 0);
    ASSERT_NE(Record(), nullptr);
    EXPECT_EQ(Record()->value, -42);
    EXPECT_EQ(Record()->name, "glaze");
    EXPECT_TRUE(m_handler->LastUnflattenError().empty());
}

TEST_F(SeqDataHandlerTest, GettingTheFlatFormKeepsTheLiveData) {
    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
    Record()->value = 9;
    PF_Handle live = m_in.sequence_data;
    m_out = PF_OutData{};
    m_out.sequence_data = live;
    ASSERT_EQ(m_handler->AECall(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, &m_in, &m_out, nullptr), PF_Err_NONE);
    // The flat copy goes to the output in a new handle while the input keeps the live one, which
    // the test then disposes itself.
    ASSERT_NE(m_out.sequence_data, live);
    EXPECT_EQ(m_in.sequence_data, live);
    EXPECT_EQ(ReadSeqDataHeader(m_out.sequence_data).isFlat, 1);
    m_host.Utils()->handles.host_dispose_handle(m_out.sequence_data);
    ASSERT_NE(Record(), nullptr);
    EXPECT_EQ(Record()->value, 9);
}

// The host duplicates an effect by setting up the copy again from the original's flat form: the copy
// starts from the original's values and from then on has a record of its own.
TEST_F(SeqDataHandlerTest, ADuplicatedEffectGetsARecordOfItsOwn) {
    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
    ASSERT_EQ(Run(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    Record()->value = 3;
    m_out = PF_OutData{};
    m_out.sequence_data = m_in.sequence_data;
    ASSERT_EQ(m_handler->AECall(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, &m_in, &m_out, nullptr), PF_Err_NONE);
    PF_Handle copyFlat = m_out.sequence_data;
    // A copy of the original's input, so the test can return to it after the duplicate is set
    // down.
    PF_InData original = m_in;

    aehost::EffectInstance& copy =
        m_host.GetProject().AddEffect(*m_instance->layer, m_instance->installedKey, 1);
    m_in = m_host.MakeInData(LoadDaubrix(), &copy);
    m_in.sequence_data = copyFlat;
    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
    ASSERT_EQ(Run(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    NoteRecord* copied = Record();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->value, 3);
    copied->value = 4;
    ASSERT_EQ(Run(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    EXPECT_EQ(Record(), copied) << "the copy keeps its record across calls";
    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETDOWN), PF_Err_NONE);

    m_in = original;
    ASSERT_EQ(Run(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    ASSERT_NE(Record(), nullptr);
    // A different record holding 3 shows the duplicate's change to 4 never reached the original.
    EXPECT_NE(Record(), copied);
    EXPECT_EQ(Record()->value, 3) << "the original keeps its own value";
}

TEST_F(SeqDataHandlerTest, AResetupOfLiveDataKeepsItsHandle) {
    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
    ASSERT_EQ(Run(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    Record()->value = 5;
    PF_Handle live = m_in.sequence_data;
    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
    EXPECT_EQ(m_in.sequence_data, live);
    // The handle stays, but the record must be associated again.
    EXPECT_EQ(ReadSeqDataHeader(live).needsAssociation, 1);
    EXPECT_EQ(Record()->value, 5);
}

// Each case damages the flat handle of a record {7, "ink"}; the new record keeps its built values.
TEST_F(SeqDataHandlerTest, DamagedFlatDataIsRefusedWithoutReadingPastTheHandle) {
    struct Case {
        const char* name;
        void (*damage)(std::span<uint8_t> bytes);
        std::size_t keepBytes;  // 0: the whole handle
        const char* error;
    };
    const Case cases[] = {
        {"short", [](std::span<uint8_t>) {}, 220, "shorter than its block"},
        {"kind", [](std::span<uint8_t> b) { b[194] ^= 1; }, 0, "unknown kind"},
        {"size past end", [](std::span<uint8_t> b) { b[219] = 0x7f; }, 0, "past the end"},
        {"negative size", [](std::span<uint8_t> b) { b[221] = 0x80; }, 0, "negative size"},
        {"held outside",
         [](std::span<uint8_t> b) {
             b[222] = 0;
             b[226] = 0x10;
         },
         0, "outside the handle"},
        {"record refuses", [](std::span<uint8_t> b) { b[234 + sizeof(int64_t)] = 0xff; }, 0, "does not read"},
    };
    // Each case flattens a fresh record, so the damage of one case never carries into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PF_Handle flat = SetUpAndFlatten(7, "ink");
        c.damage(Bytes(flat));
        // The cut copy replaces the flat handle, which is disposed so that nothing is leaked.
        if (c.keepBytes != 0) {
            // A copy as short as a truncated file: nothing beyond it exists to read.
            PF_Handle cut = m_host.Utils()->handles.host_new_handle(c.keepBytes);
            std::memcpy(*cut, *flat, c.keepBytes);
            m_host.Utils()->handles.host_dispose_handle(flat);
            m_in.sequence_data = cut;
        }
        // Damaged data still gives success; the failure is reported only through
        // LastUnflattenError.
        ASSERT_EQ(Run(PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
        EXPECT_NE(m_handler->LastUnflattenError().find(c.error), std::string::npos)
            << m_handler->LastUnflattenError();
        ASSERT_NE(Record(), nullptr);
        // The values of a freshly built record show nothing from the damaged data was taken in.
        EXPECT_EQ(Record()->value, 0);
        EXPECT_EQ(Record()->name, "");
        // Set down per case so that each loop pass starts with no data.
        ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETDOWN), PF_Err_NONE);
    }
}

TEST_F(SeqDataHandlerTest, SetdownRetiresTheRecordUntilItHasWaitedAMinute) {
    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETDOWN), PF_Err_NONE);
    EXPECT_EQ(m_in.sequence_data, nullptr);
    EXPECT_EQ(m_handler->SessionMem().DeathRowCount(), 1u);
    EXPECT_EQ(g_liveRecords, 1) << "a retired record waits";

    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
    // Set down at 500. At 560 the retired record still lives beside the new one, and at 560.5 it
    // is destroyed, so it waits longer than 60 seconds.
    m_now += 60.0;
    ASSERT_EQ(Run(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    EXPECT_EQ(g_liveRecords, 2);
    m_now += 0.5;
    ASSERT_EQ(Run(PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
    EXPECT_EQ(g_liveRecords, 1);
    EXPECT_EQ(m_handler->SessionMem().DeathRowCount(), 0u);
}

TEST_F(SeqDataHandlerTest, CommandsWithoutSessionWorkLeaveTheDataAlone) {
    const PF_Cmd quiet[] = {PF_Cmd_GLOBAL_SETUP,       PF_Cmd_GLOBAL_SETDOWN,   PF_Cmd_PARAMS_SETUP,
                            PF_Cmd_ARBITRARY_CALLBACK, PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_SEQUENCE_FLATTEN,
                            PF_Cmd_SEQUENCE_SETDOWN};
    // FLATTEN and SETDOWN with null data succeed and create nothing.
    for (PF_Cmd cmd : quiet) EXPECT_EQ(Run(cmd), PF_Err_NONE) << cmd;
    EXPECT_EQ(m_in.sequence_data, nullptr);
    EXPECT_EQ(m_handler->SessionMem().LiveCount(), 0u);

    ASSERT_EQ(Run(PF_Cmd_SEQUENCE_SETUP), PF_Err_NONE);
    PF_EventExtra close{};
    close.e_type = PF_Event_CLOSE_CONTEXT;
    // A close-context event passes through without associating the record.
    ASSERT_EQ(Run(PF_Cmd_EVENT, &close), PF_Err_NONE);
    EXPECT_EQ(ReadSeqDataHeader(m_in.sequence_data).needsAssociation, 1)
        << "closing a context associates nothing";
}

TEST_F(SeqDataHandlerTest, AnIntegerThrownBySetupIsTheResultAndNothingIsKept) {
    const long blocksBefore = m_host.Memory().OutstandingBlocks();
    m_handler->failConstruction = true;
    // The thrown int becomes AECall's result, and the handle and record block are released so that
    // nothing stays held.
    EXPECT_EQ(Run(PF_Cmd_SEQUENCE_SETUP), 77);
    EXPECT_EQ(m_in.sequence_data, nullptr);
    EXPECT_EQ(m_handler->SessionMem().LiveCount(), 0u);
    EXPECT_EQ(m_host.Memory().OutstandingBlocks(), blocksBefore) << "handle and block are given back";
}

TEST(SessionFlatBlock, WritesAndReadsTheInlineData) {
    std::vector<uint8_t> handle(kSessionFlatDataOffset + 3, 0xee);
    const uint8_t data[] = {1, 2, 3};
    // The buffer is exactly kSessionFlatDataOffset plus 3 bytes, and a span one byte shorter makes
    // the write fail.
    ASSERT_TRUE(WriteSessionFlatBlock(handle, data));
    const OX_SessionFlatRead read = ReadSessionFlatBlock(handle);
    ASSERT_TRUE(read.Ok()) << read.error;
    ASSERT_EQ(read.data.size(), 3u);
    EXPECT_EQ(read.data[2], 3);
    EXPECT_FALSE(WriteSessionFlatBlock(std::span<uint8_t>(handle).first(kSessionFlatDataOffset + 2), data));

    // Empty data is accepted, and reading it back gives no bytes.
    ASSERT_TRUE(WriteSessionFlatBlock(handle, {}));
    EXPECT_TRUE(ReadSessionFlatBlock(handle).Ok());
    EXPECT_TRUE(ReadSessionFlatBlock(handle).data.empty()) << "a data size of 0 holds nothing";
}

}  // namespace
