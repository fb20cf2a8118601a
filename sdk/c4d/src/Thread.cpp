#include "c4d/c4d_plugin.h"

C4DThread::~C4DThread() {
    End(true);
}

Bool C4DThread::Start() {
    if (m_thread.joinable()) return false;
    m_stop = false;
    C4DHostApi* host = GetC4DHost();
    if (host) host->ThreadStarted();
    m_thread = std::thread([this, host] {
        Main();
        if (host) host->ThreadEnded();
    });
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
