#include <system_error>

#include "c4d/c4d_plugin.h"

C4DThread::~C4DThread() {
    End(true);
}

// A thread that cannot start is reported by the result, as the 3D host does, never by an exception.
Bool C4DThread::Start() {
    if (m_thread.joinable()) return false;
    m_stop = false;
    C4DHostApi* host = GetC4DHost();
    if (host && !host->ThreadStarted()) return false;
    try {
        m_thread = std::thread([this, host] {
            Main();
            if (host) host->ThreadEnded();
        });
    } catch (const std::system_error&) {
        if (host) host->ThreadEnded();
        return false;
    }
    return true;
}

void C4DThread::End(Bool wait) {
    if (m_thread.joinable() && !m_stop.exchange(true))
        if (C4DHostApi* host = GetC4DHost()) host->ThreadStopRequested();
    m_stop = true;
    if (wait) Wait();
}

void C4DThread::Wait() {
    if (m_thread.joinable()) m_thread.join();
}
