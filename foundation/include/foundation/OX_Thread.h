#pragma once

#include <atomic>
#include <memory>
#include <thread>

/// A restartable thread object. A subclass supplies the body by overriding `Bind`, which starts
/// a thread through `StartThread`; the owner starts (`Launch`), stops (`Kill`) and joins (`Wait`).
///
/// The four flags are atomics so that the owner and the body may read and write them from either
/// thread without a lock. `Kill` sets `stopRequested` and never clears it: a subclass whose body
/// tests it clears it before launching again.
///
/// The base destructor calls `Kill`, but by then the subclass part is already gone: a subclass
/// whose body uses the subclass's members must call `Kill` in its own destructor.
/// The object itself is not thread-safe: one owner thread calls Launch, Kill and Wait.
class OX_Thread {
  public:
    OX_Thread() = default;
    OX_Thread(const OX_Thread&) = delete;
    OX_Thread& operator=(const OX_Thread&) = delete;
    virtual ~OX_Thread();

    /// `Kill`, then `Bind`: stops a running body and starts a fresh one.
    void Launch();

    /// When a thread exists: sets `stopRequested`, joins the thread and drops it. Otherwise does
    /// nothing (the flag is not touched). Meant for the owner thread; should the body call it on
    /// itself, the thread is detached instead of joined, since a thread cannot join itself.
    void Kill();

    /// Joins the thread when one exists and is joinable; the thread object stays (`HasThread`).
    void Wait();

    /// True while a thread object exists (from `Bind` until `Kill`).
    bool HasThread() const { return m_thread != nullptr; }

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> pauseRequested{false};
    std::atomic<bool> busy{false};
    std::atomic<bool> finished{false};

  protected:
    /// Starts the thread body. The base body does nothing and starts no thread.
    virtual void Bind() {}

    /// For `Bind`: starts a thread running `body` and keeps it as this object's thread.
    template <class Body>
    void StartThread(Body&& body) {
        m_thread = std::make_unique<std::thread>(std::forward<Body>(body));
    }

  private:
    void JoinOrDetach();

    std::unique_ptr<std::thread> m_thread;
};
