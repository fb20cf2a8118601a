#include "foundation/TLog.h"

#include "foundation/OX_FileOpen.h"

std::atomic<bool> debugLog{false};

namespace {
std::time_t logStartTime = 0;
}

TLog::~TLog() {
    try {
        m_line << '\n';
        std::FILE* destination = Stream();
        if (destination == nullptr) return;
        std::fprintf(destination, "%s", m_line.str().c_str());
        std::fflush(destination);
    } catch (...) {
        // A log line is never worth an exception escaping a destructor.
    }
}

std::ostream& TLog::Start() {
    m_line << static_cast<long long>(std::time(nullptr) - logStartTime) << ": ";
    return m_line;
}

void TLog::SetFile(const std::string& path) {
    // The path is UTF-8: on Windows it opens through the wide call, so a profile folder outside the
    // ANSI code page names the same file.
    Stream() = path.empty() ? stderr : fopenUTF(path.c_str(), "w");
    logStartTime = std::time(nullptr);
}

std::FILE*& TLog::Stream() {
    static std::FILE* destination = stderr;
    return destination;
}

void TLog::Output(const std::string& text) {
    std::FILE* destination = Stream();
    if (destination == nullptr) return;
    std::fprintf(destination, "%s", text.c_str());
    std::fflush(destination);
}

std::time_t TLog::StartTime() {
    return logStartTime;
}
