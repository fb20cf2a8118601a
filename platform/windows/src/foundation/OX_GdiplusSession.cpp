#include <windows.h>
// After windows.h, which it needs.
#include <gdiplus.h>

#include <mutex>

#include "platform/OX_GdiplusSession.h"

namespace {

struct GdiplusSession {
    ULONG_PTR token = 0;
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token); }
};

}  // namespace

// One session for the whole module, started by the first bitmap and shut down after the last: GDI+ must
// be started before any call and must not be shut down under a live bitmap.
std::shared_ptr<const void> OX_AcquireGdiplus() {
    static std::mutex guard;
    static std::weak_ptr<GdiplusSession> current;
    std::lock_guard<std::mutex> lock(guard);
    if (auto session = current.lock()) return session;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return nullptr;
    auto session = std::make_shared<GdiplusSession>();
    session->token = token;
    current = session;
    return session;
}
