// GoogleTest fixture giving a test a fresh headless host, and checking at the end that every suite,
// memory block, reference and stream value the plug-ins took was given back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "aehost/AeHost.h"

namespace aehost {

/// The path of a plug-in of the build (build/plugins/<name>.so).
std::string PluginPath(const std::string& name);
/// The path of a module built for the host's own tests (build/tests/modules/<name>.so).
std::string TestModulePath(const std::string& name);

/// The effect plug-in's file name without extension.
constexpr const char* kDaubrixPluginName = "Daubrix";

class AeHostTest : public ::testing::Test {
  protected:
    /// Fails the test when anything is still held (see AeHost::Leaks).
    void TearDown() override;

    /// Loads build/plugins/Daubrix.so.
    EffectModule& LoadDaubrix();
    /// A composition with one footage layer carrying one effect of paramCount parameters.
    EffectInstance& AddEffectOnNewLayer(int paramCount);
    /// Loads Daubrix.so, runs its global and parameter setup and applies it to a footage layer of a new
    /// composition; null (with the test failed) when the effect refuses. `layer`, when given, receives the
    /// footage layer.
    EffectInstance* ApplyDaubrixOnNewLayer(EffectModule*& effect, Layer** layer = nullptr);
    /// The composition at the time as the host's render suites draw it, 8-bit (null image on failure).
    HostImage RenderComposition(const Comp& comp, const A_Time& time);
    /// Calls the effect for the instance (or for no instance); returns the host error code.
    PF_Err Call(EffectModule& effect, PF_Cmd cmd, EffectInstance* instance = nullptr, void* extra = nullptr);

    AeHost m_host;
    EffectCall m_call;
};

}  // namespace aehost
