/*
 * Checks the host's suite registry: it counts acquisitions and releases per suite as an
 * AEGP_SuiteHandler gets suites and releases them when it goes out of scope, reports unbalanced
 * calls, refuses withdrawn suites until they are restored, and allows only one AeHost at a time.
 */
#include "aehost/SuiteRegistry.h"

#include <gtest/gtest.h>

#include "ae/AEGP_SuiteHandler.h"
#include "ae/AE_GeneralPlug.h"
#include "aehost/AeHost.h"

namespace {

TEST(SuiteRegistry, CountsAcquireAndReleasePerSuite) {
    aehost::AeHost host;
    aehost::SuiteRegistry& suites = host.Suites();
    {
        AEGP_SuiteHandler handler(host.Basic());
        handler.Get<AEGP_MemorySuite1>();
        handler.Get<AEGP_MemorySuite1>();  // one acquisition per handler and suite
        handler.Get<AEGP_LayerSuite13>();
        EXPECT_EQ(suites.CountsOf<AEGP_MemorySuite1>().acquired, 1);
        // Two suites are outstanding, one each for memory and layer, and outstanding acquisitions
        // count as imbalances.
        EXPECT_EQ(suites.Outstanding(), 2);
        EXPECT_FALSE(suites.Imbalances().empty());
    }
    // Leaving the scope destroys the handler, which releases each suite it acquired.
    EXPECT_EQ(suites.CountsOf<AEGP_MemorySuite1>().released, 1);
    EXPECT_EQ(suites.CountsOf<AEGP_LayerSuite13>().released, 1);
    EXPECT_EQ(suites.Outstanding(), 0);
    EXPECT_TRUE(suites.Imbalances().empty());
}

TEST(SuiteRegistry, WithdrawnOrUnknownSuiteMakesTheHandlerThrow516) {
    aehost::AeHost host;
    host.Suites().Withdraw<AEGP_LayerSuite13>();
    // Starting from a non-null pointer shows that a failed acquisition writes null back.
    const void* record = reinterpret_cast<const void*>(1);
    EXPECT_NE(host.Basic()->AcquireSuite(AEGP_LayerSuite13::kName, 13, &record), kSPNoError);
    EXPECT_EQ(record, nullptr);
    EXPECT_NE(host.Basic()->AcquireSuite(AEGP_LayerSuite13::kName, 12, &record), kSPNoError)
        << "wrong version";
    {
        AEGP_SuiteHandler handler(host.Basic());
        try {
            handler.Get<AEGP_LayerSuite13>();
            ADD_FAILURE() << "no exception";
        } catch (int err) {
            EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
        }
    }
    host.Suites().Restore<AEGP_LayerSuite13>();
    AEGP_SuiteHandler handler(host.Basic());
    EXPECT_NE(handler.Get<AEGP_LayerSuite13>().AEGP_GetLayerID, nullptr);
}

TEST(SuiteRegistry, ReleaseWithoutAcquisitionIsReported) {
    aehost::AeHost host;
    // Releasing what was never acquired fails and leaves one imbalance naming the suite's version.
    EXPECT_NE(host.Basic()->ReleaseSuite(AEGP_MemorySuite1::kName, 1), kSPNoError);
    ASSERT_EQ(host.Suites().Imbalances().size(), 1u);
    EXPECT_NE(host.Suites().Imbalances()[0].find("without acquisition 1"), std::string::npos);
}

TEST(SuiteRegistry, OnlyOneHostAtATime) {
    aehost::AeHost host;
    // A second host while the first still exists throws.
    EXPECT_THROW(aehost::AeHost second, std::logic_error);
}

}  // namespace
