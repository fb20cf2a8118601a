#pragma once
// The test side of the stand-in "Wintab32.dll": finds the driver the pen client loads and scripts it.

#include <gtest/gtest.h>

#include <string>

#include "fake/FakeWintabScript.h"

class FakeWintab {
  public:
    FakeWintab() {
        module_ = LoadLibraryW(L"Wintab32.dll");
        if (module_ == nullptr) return;
        Take("FakeWintabConfigure", configure);
        Take("FakeWintabPush", push);
        Take("FakeWintabMostConcurrentReads", mostConcurrentReads);
        Take("FakeWintabOpenContexts", openContexts);
        Take("FakeWintabQueueSize", queueSize);
        Take("FakeWintabTakeContextCalls", takeContextCalls);
    }
    ~FakeWintab() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    FakeWintab(const FakeWintab&) = delete;
    FakeWintab& operator=(const FakeWintab&) = delete;

    /// True when the loaded "Wintab32.dll" is the test driver (wine's own has no scripting side).
    bool Present() const { return configure != nullptr && push != nullptr; }

    static FakeWintabDevice Tablet(LONG pressureMax = 1023) {
        return FakeWintabDevice{TRUE, TRUE, pressureMax, FALSE, {}, 128};
    }

    FakeWintabConfigureFn configure = nullptr;
    FakeWintabPushFn push = nullptr;
    FakeWintabMostConcurrentReadsFn mostConcurrentReads = nullptr;
    FakeWintabOpenContextsFn openContexts = nullptr;
    FakeWintabQueueSizeFn queueSize = nullptr;
    FakeWintabTakeContextCallsFn takeContextCalls = nullptr;

    /// The context calls since the last look, as "E1 O0 ...".
    std::string ContextCalls() const {
        char calls[256] = {};
        if (takeContextCalls != nullptr) takeContextCalls(calls, int(sizeof calls));
        return calls;
    }

  private:
    template <typename Fn>
    void Take(const char* name, Fn& slot) {
        slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    HMODULE module_ = nullptr;
};

/// Delivers the messages posted to this thread's windows (the packet and proximity messages).
inline void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}
