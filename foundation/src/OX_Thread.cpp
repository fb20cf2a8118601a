#include "foundation/OX_Thread.h"

#include <system_error>

OX_Thread::~OX_Thread() {
    Kill();
}

void OX_Thread::Launch() {
    Kill();
    Bind();
}

void OX_Thread::Kill() {
    if (!m_thread) {
        return;
    }
    stopRequested = true;
    JoinOrDetach();
    m_thread.reset();
}

void OX_Thread::Wait() {
    if (m_thread && m_thread->joinable() && m_thread->get_id() != std::this_thread::get_id()) {
        m_thread->join();
    }
}

// Destroying a joinable std::thread terminates the process, so a thread that cannot be joined
// (the caller is the thread itself, or the join failed) is detached before it is dropped.
void OX_Thread::JoinOrDetach() {
    if (!m_thread->joinable()) {
        return;
    }
    if (m_thread->get_id() != std::this_thread::get_id()) {
        try {
            m_thread->join();
            return;
        } catch (const std::system_error&) {
        }
    }
    m_thread->detach();
}
