/*
 * Tests OX_SessionMemHandler. It hands out blocks as OX_SessionMem records and retires them to a
 * death row with a time stamp. TakeExpired then yields each retired block once its wait has
 * passed, and FreeBlock gives it back. The clock is a lambda reading m_now, so a test moves time
 * by adding seconds. The handler also keeps instance records keyed by effect identifier, which
 * OX_AE_SeqData headers associate with and move between.
 */
#include "foundation/OX_SessionMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AeHostTest.h"

namespace {

constexpr std::size_t kBlockSize = 64;

class SessionMemTest : public aehost::AeHostTest {
  protected:
    // The handler is built on first use, on the fixture's host, with the fixture's clock.
    OX_SessionMemHandler& Handler() {
        if (!m_handler)
            m_handler = std::make_unique<OX_SessionMemHandler>(m_host.Basic(), [this] { return m_now; });
        return *m_handler;
    }
    void TearDown() override {
        // The handler is destroyed before the base TearDown runs, so the base sees the host
        // without it.
        m_handler.reset();
        AeHostTest::TearDown();
    }

    OX_ClockSeconds m_now = 1000.0;
    std::unique_ptr<OX_SessionMemHandler> m_handler;
};

OX_AE_EffectIdentifier Identifier(A_long layerID, A_long effectIndex) {
    OX_AE_EffectIdentifier id;
    id.layerID = layerID;
    // layerIndex stays 0. An effectIndex of -1 stands for an unknown index in a later test.
    id.layerIndex = 0;
    id.effectIndex = effectIndex;
    return id;
}

TEST_F(SessionMemTest, RetiredBlockWaitsMoreThanSixtySeconds) {
    OX_SessionMemHandler& handler = Handler();
    const OX_SessionMem mem = handler.AllocateBlock(kBlockSize);
    handler.MoveMemToDeathRow(mem);
    OX_SessionMem expired;
    // The block was retired at 1000. At 1060 exactly 60 seconds have passed, which is not more
    // than 60, so the wait has not expired yet.
    m_now += 60.0;
    EXPECT_FALSE(handler.TakeExpired(60.0, expired)) << "exactly 60 seconds is kept";
    m_now += 0.001;
    ASSERT_TRUE(handler.TakeExpired(60.0, expired));
    EXPECT_TRUE(SameSessionMem(expired, mem));
    handler.FreeBlock(expired);
    EXPECT_EQ(handler.DeathRowCount(), 0u);
}

TEST_F(SessionMemTest, RefreshRestartsTheWaitAndKeepsTheBlockRetired) {
    OX_SessionMemHandler& handler = Handler();
    const OX_SessionMem mem = handler.AllocateBlock(kBlockSize);
    handler.MoveMemToDeathRow(mem);
    m_now += 50.0;
    EXPECT_FALSE(handler.CheckIfValid(mem, false));
    // Without refresh a retired block is not valid. With refresh it is valid again, and its wait
    // restarts at 1050.
    EXPECT_TRUE(handler.CheckIfValid(mem, true));
    EXPECT_FALSE(handler.IsLive(mem));
    m_now += 59.0;
    OX_SessionMem expired;
    // At 1109, only 59 seconds have passed since the refresh, so nothing expires. At 1111 it is 61
    // seconds.
    EXPECT_FALSE(handler.TakeExpired(60.0, expired));
    m_now += 2.0;
    EXPECT_TRUE(handler.TakeExpired(60.0, expired));
    handler.FreeBlock(expired);
}

TEST_F(SessionMemTest, BlockOfAnotherLoadIsNeverLive) {
    OX_SessionMemHandler& handler = Handler();
    OX_SessionMem mem = handler.AllocateBlock(kBlockSize);
    OX_SessionMem foreign = mem;
    // Flipping the lowest bit gives a handler UID that differs from this handler's.
    foreign.handlerUID ^= 1;
    EXPECT_FALSE(handler.CheckIfValid(foreign, true));
    handler.MoveMemToDeathRow(mem);
    EXPECT_FALSE(handler.CheckIfValid(foreign, true)) << "not even on the death row";
}

TEST_F(SessionMemTest, DeathRowTakesABlockOnce) {
    OX_SessionMemHandler& handler = Handler();
    const OX_SessionMem mem = handler.AllocateBlock(kBlockSize);
    handler.MoveMemToDeathRow(mem);
    // Retiring the same block twice leaves a single death-row entry.
    handler.MoveMemToDeathRow(mem);
    EXPECT_EQ(handler.DeathRowCount(), 1u);
    EXPECT_EQ(handler.LiveCount(), 0u);
}

TEST_F(SessionMemTest, DisposeInstanceRemovesStaleRecordsUnlessTheIndexIsUnknown) {
    OX_SessionMemHandler& handler = Handler();
    const OX_AE_EffectIdentifier a = Identifier(1, 0), b = Identifier(2, 0), unknown = Identifier(3, -1);
    handler.FindOrCreateInstanceByID(&a)->mem = handler.AllocateBlock(kBlockSize);
    handler.FindOrCreateInstanceByID(&b);  // names no live block: stale
    // Nothing is removed while the index is unknown.
    handler.DisposeInstance(&unknown);
    EXPECT_EQ(handler.InstanceCount(), 2u);
    // Disposing a removes its own record and also b's stale one, leaving none.
    handler.DisposeInstance(&a);
    EXPECT_EQ(handler.InstanceCount(), 0u);
}

TEST_F(SessionMemTest, MovedInstanceTakesItsRecordAlong) {
    OX_SessionMemHandler& handler = Handler();
    OX_AE_SeqData header = NewSeqDataHeader();
    header.mem = handler.AllocateBlock(kBlockSize);
    header.instanceUID = 5;
    FindExistingAssociation(header, handler, Identifier(1, 0));
    // The record moves from effect index 0 to 1 rather than being copied.
    UpdateAssociation(header, handler, Identifier(1, 1), false);
    EXPECT_EQ(handler.InstanceCount(), 1u);
    ASSERT_NE(handler.FindInstanceByID(Identifier(1, 1)), nullptr);
    EXPECT_EQ(handler.FindInstanceByID(Identifier(1, 0)), nullptr);
}

// A handle of the older layout lacks the first 16 bytes: block at 0, identifier at 104.
TEST(SeqDataHeader, OlderLayoutIsRead16BytesEarlier) {
    OX_AE_SeqData current = NewSeqDataHeader();
    current.mem.memUID = 42;
    current.identifier.layerID = 7;
    current.instanceUID = 99;
    current.stateUID = 100;
    std::vector<uint8_t> older(176);
    // Dropping the first 16 bytes of a current header gives a 176-byte handle in the older layout.
    std::memcpy(older.data(), reinterpret_cast<const uint8_t*>(&current) + 16, older.size());
    OX_AE_SeqData read = NewSeqDataHeader();
    ASSERT_TRUE(ReadSeqDataSource(older, read));
    EXPECT_EQ(read.mem.memUID, 42u);
    EXPECT_EQ(read.identifier.layerID, 7);
    EXPECT_EQ(read.instanceUID, 99u);
    EXPECT_EQ(read.stateUID, 100u);
    // One byte short of 176 is rejected.
    EXPECT_FALSE(ReadSeqDataSource(std::span<const uint8_t>(older).first(175), read)) << "too short";
}

}  // namespace
