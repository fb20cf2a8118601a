#pragma once
// A thread that reads the session's clock every millisecond, as the effect's pollers do, for the clock
// tests; and the same poller inside a module that carries its own copy of the library, as the effect does.

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "macos/Clock.h"

// A thread that reads the clock every millisecond, as the effect's pollers do; between two reads it can
// be kept from reading (busy until released, as a starved thread is, or asleep once for a while), or be
// stopped. Each pass may do more after its read (`afterRead`), as a poller that hands work to other
// threads does.
class Poller {
  public:
    explicit Poller(std::function<void()> afterRead = {})
        : m_afterRead(std::move(afterRead)), m_thread([this] { Run(); }) {
        while (m_reads.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Poller() {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    uint64_t Reads() const { return m_reads.load(); }
    // Busy without reading until Release(); returns once the thread is in it.
    void KeepBusy() {
        m_released = false;
        Hold(std::chrono::milliseconds(1), true);
    }
    void Release() {
        {
            std::lock_guard guard(m_lock);
            m_released = true;
        }
        m_wake.notify_all();
    }
    // Busy without reading for `busy` after a read, then asleep without waking until Release(); returns
    // once the thread is asleep (or about to be).
    void BusyThenSleep(std::chrono::milliseconds busy) {
        m_released = false;
        m_sleepAfterBusy = true;
        Hold(busy, true);
        while (!m_asleep.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Asleep without reading for `asleep`, once; returns once the thread is in it.
    void SleepOnce(std::chrono::milliseconds asleep) { Hold(asleep, false); }
    std::thread::native_handle_type Handle() { return m_thread.native_handle(); }

  private:
    void Hold(std::chrono::milliseconds hold, bool busy) {
        m_held = false;
        m_busy = busy;
        m_holdFor = hold;
        while (!m_held.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    void Run() {
        while (!m_stop) {
            macos::SystemClockMilliseconds();
            m_reads.fetch_add(1);
            if (m_afterRead) m_afterRead();
            if (const auto hold = m_holdFor.exchange(std::chrono::milliseconds(0)); hold.count() > 0) {
                m_held = true;
                if (m_sleepAfterBusy) {
                    BusyThenAsleep(hold);
                } else if (!m_busy) {
                    std::this_thread::sleep_for(hold);
                }
                while (m_busy && !m_released && !m_stop) {
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void BusyThenAsleep(std::chrono::milliseconds busy) {
        const auto end = std::chrono::steady_clock::now() + busy;
        while (std::chrono::steady_clock::now() < end && !m_stop) {
        }
        std::unique_lock guard(m_lock);
        m_asleep = true;
        // One sleep with a time limit (only a hang reaches it), as a poller's sleep between passes is.
        m_wake.wait_for(guard, std::chrono::minutes(1), [&] { return m_released || m_stop; });
        m_asleep = false;
        m_sleepAfterBusy = false;
    }
    std::function<void()> m_afterRead;
    std::atomic<uint64_t> m_reads{0};
    std::atomic<std::chrono::milliseconds> m_holdFor{std::chrono::milliseconds(0)};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_released{true};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sleepAfterBusy{false};
    std::atomic<bool> m_asleep{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
};

#ifdef CLOCK_POLLER_MODULE
// The module's C entry points (tests/clock_poller_module.cpp).
extern "C" {
using ClockPollerStartFn = void* (*)();
using ClockPollerHoldFn = void (*)(void*);
using ClockPollerReadsFn = uint64_t (*)(void*);
using ClockPollerStopFn = void (*)(void*);
}

/// A Poller running inside the module CLOCK_POLLER_MODULE, loaded for the object's life.
class ClockPollerModule {
  public:
    ClockPollerModule() : m_module(dlopen(CLOCK_POLLER_MODULE, RTLD_NOW | RTLD_LOCAL)) {
        if (m_module == nullptr) throw std::runtime_error(std::string("clock poller module: ") + dlerror());
        m_keepBusy = Entry<ClockPollerHoldFn>("ClockPollerKeepBusy");
        m_release = Entry<ClockPollerHoldFn>("ClockPollerRelease");
        m_reads = Entry<ClockPollerReadsFn>("ClockPollerReads");
        m_stop = Entry<ClockPollerStopFn>("ClockPollerStop");
        m_poller = Entry<ClockPollerStartFn>("ClockPollerStart")();
    }
    ~ClockPollerModule() {
        m_stop(m_poller);
        dlclose(m_module);
    }
    ClockPollerModule(const ClockPollerModule&) = delete;
    ClockPollerModule& operator=(const ClockPollerModule&) = delete;

    void KeepBusy() { m_keepBusy(m_poller); }
    void Release() { m_release(m_poller); }
    uint64_t Reads() const { return m_reads(m_poller); }

  private:
    template <typename Fn>
    Fn Entry(const char* name) {
        void* entry = dlsym(m_module, name);
        if (entry == nullptr) throw std::runtime_error(std::string("clock poller module: no ") + name);
        return reinterpret_cast<Fn>(entry);
    }

    void* m_module;
    ClockPollerHoldFn m_keepBusy = nullptr;
    ClockPollerHoldFn m_release = nullptr;
    ClockPollerReadsFn m_reads = nullptr;
    ClockPollerStopFn m_stop = nullptr;
    void* m_poller = nullptr;
};
#endif
