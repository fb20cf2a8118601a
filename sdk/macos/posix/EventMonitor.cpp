#include "macos/EventMonitor.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SessionState.h"
#include "UnixSocket.h"

namespace macos {
namespace {

// One datagram: uint32 event count, then that many events of kEventWireSize bytes.
constexpr size_t kEventsPerDatagram = 64;
constexpr size_t kDatagramSize = 4 + kEventsPerDatagram * kEventWireSize;
constexpr const char* kMonitorFolder = "event-monitors";
constexpr const char* kMonitorSuffix = ".sock";
// A monitor that drains nothing for this long is treated as gone rather than block the driver forever.
constexpr int kSendTimeoutSeconds = 10;
constexpr int kReceiveBufferBytes = 1 << 20;

std::filesystem::path MonitorPath(const void* owner) {
    char name[64];
    std::snprintf(name, sizeof(name), "%d-%zx%s", static_cast<int>(getpid()), reinterpret_cast<size_t>(owner),
                  kMonitorSuffix);
    return posix::SessionFolder(kMonitorFolder) / name;
}

std::vector<std::byte> BuildDatagram(std::span<const Event> events) {
    std::vector<std::byte> datagram(4 + events.size() * kEventWireSize);
    const auto count = static_cast<uint32_t>(events.size());
    std::memcpy(datagram.data(), &count, sizeof(count));
    for (size_t i = 0; i < events.size(); ++i) {
        EncodeEvent(events[i], std::span<std::byte, kEventWireSize>(datagram.data() + 4 + i * kEventWireSize,
                                                                    kEventWireSize));
    }
    return datagram;
}

// Sends every batch to one monitor; false when the monitor is gone or stuck.
bool SendAll(int sender, const std::filesystem::path& monitor,
             const std::vector<std::vector<std::byte>>& batches) {
    const sockaddr_un address = posix::SocketAddress(monitor);
    for (const auto& datagram : batches) {
        ssize_t sent = sendto(sender, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        if (sent < 0 && errno == ECONNREFUSED) {
            std::error_code ignored;
            std::filesystem::remove(monitor, ignored);  // left by a process that died
        }
        if (sent < 0) return false;
    }
    return true;
}

// The sockets of the monitors installed in this session.
std::vector<std::filesystem::path> MonitorSockets() {
    std::vector<std::filesystem::path> sockets;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(posix::SessionFolder(kMonitorFolder), error)) {
        if (entry.path().extension() == kMonitorSuffix) sockets.push_back(entry.path());
    }
    return sockets;
}

}  // namespace

GlobalEventMonitor::GlobalEventMonitor(uint64_t mask, Handler handler)
    : m_mask(mask), m_handler(std::move(handler)), m_path(MonitorPath(this)) {
    m_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0) throw posix::LastError("event monitor socket");
    setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof(kReceiveBufferBytes));
    const sockaddr_un address = posix::SocketAddress(m_path);
    unlink(m_path.c_str());
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        auto error = posix::LastError("event monitor bind");
        close(m_socket);
        throw error;
    }
}

GlobalEventMonitor::~GlobalEventMonitor() {
    unlink(m_path.c_str());
    close(m_socket);
}

size_t GlobalEventMonitor::DispatchPending() {
    std::array<std::byte, kDatagramSize> datagram;
    size_t handled = 0;
    for (;;) {
        ssize_t received = recv(m_socket, datagram.data(), datagram.size(), 0);
        if (received < 4) return handled;  // nothing waiting (or a runt, which carries no event)
        uint32_t count = 0;
        std::memcpy(&count, datagram.data(), sizeof(count));
        const size_t available = (static_cast<size_t>(received) - 4) / kEventWireSize;
        count = static_cast<uint32_t>(std::min<size_t>(count, available));
        for (uint32_t i = 0; i < count; ++i) {
            auto event = DecodeEvent(std::span(datagram).subspan(4 + i * kEventWireSize, kEventWireSize));
            if (!event || (m_mask & EventMaskBit(event->type)) == 0) continue;
            m_handler(*event);
            ++handled;
        }
        // Counted after the handlers ran: a driver waiting on the count knows their effects are visible.
        posix::WithSessionState([&](posix::SharedSessionState& s) { s.eventsHandled.fetch_add(count); });
    }
}

namespace {

// Sends every batch to every monitor of the session through `sender`; returns the monitors reached.
size_t SendToMonitors(int sender, std::span<const Event> events) {
    std::vector<std::vector<std::byte>> batches;
    for (size_t first = 0; first < events.size(); first += kEventsPerDatagram) {
        batches.push_back(
            BuildDatagram(events.subspan(first, std::min(kEventsPerDatagram, events.size() - first))));
    }
    const timeval timeout{kSendTimeoutSeconds, 0};
    setsockopt(sender, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    size_t reached = 0;
    for (const std::filesystem::path& monitor : MonitorSockets()) {
        if (SendAll(sender, monitor, batches)) ++reached;
    }
    return reached;
}

posix::UniqueFd DriverSocket() {
    posix::UniqueFd sender(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sender.Get() < 0) throw posix::LastError("event driver socket");
    return sender;
}

// A datagram stays charged to its sender until the receiver has read it: the sender's output queue is
// empty once every monitor has taken what was sent.
bool OutputQueueEmpty(int sender) {
    int pending = 0;
    return ioctl(sender, TIOCOUTQ, &pending) == 0 && pending == 0;
}

}  // namespace

size_t InstalledGlobalEventMonitors() {
    return MonitorSockets().size();
}

size_t PostGlobalEvents(std::span<const Event> events) {
    const posix::UniqueFd sender = DriverSocket();
    return SendToMonitors(sender.Get(), events);
}

size_t PostGlobalEventsAndWait(std::span<const Event> events, std::chrono::milliseconds timeout,
                               bool* taken) {
    const posix::UniqueFd sender = DriverSocket();
    const auto handled = [] {
        return posix::WithSessionState([](posix::SharedSessionState& s) { return s.eventsHandled.load(); });
    };
    const uint64_t before = handled();
    const size_t reached = SendToMonitors(sender.Get(), events);
    const uint64_t until = before + uint64_t(reached) * events.size();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Taken and handled: every monitor read the events and its handlers ran.
    const auto done = [&] { return OutputQueueEmpty(sender.Get()) && handled() >= until; };
    bool empty = done();
    while (!empty && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        empty = done();
    }
    if (taken != nullptr) *taken = empty;
    return reached;
}

}  // namespace macos
