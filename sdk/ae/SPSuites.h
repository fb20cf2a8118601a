// The suite registry's own suite: plug-ins add suites of their own to it, so that other plug-ins acquire
// them by name and version through SPBasicSuite like any host suite.
#pragma once

#include "ae/SPBasic.h"

struct SPSuiteList;
struct SPPlugin;
struct SPSuite;
using SPSuiteListRef = SPSuiteList*;
using SPPluginRef = SPPlugin*;
using SPSuiteRef = SPSuite*;

struct SPSuitesSuite2 {
    static constexpr const char* kName = "SP Suites Suite";
    static constexpr A_long kVersion = 2;
    /// Adds a suite record under a name and API version. The record must stay valid while the host runs.
    /// A null list means the host's own list; the host plug-in may be null. The suite reference out may
    /// be null.
    SPErr (*AddSuite)(SPSuiteListRef suiteList, SPPluginRef hostPlugin, const char* name, A_long apiVersion,
                      A_long internalVersion, const void* suiteProcs, SPSuiteRef* suite);
};
