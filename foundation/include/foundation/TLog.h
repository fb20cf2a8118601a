// The debug log: one line per TLog object, written and flushed when the object dies.
#pragma once

#include <atomic>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>

/// The process-wide debug-log switch: set at global setup from the preference "debugLog".
extern std::atomic<bool> debugLog;

class TLog {
  public:
    TLog() = default;
    /// Ends the line with a newline and writes it in one formatted write to the destination, then
    /// flushes; writes nothing when the destination is null. Never throws.
    virtual ~TLog();
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    /// Writes the whole seconds since the log was opened and ": " into the line; returns the line.
    std::ostream& Start();
    /// The line being collected, for writers that skip Start.
    std::ostream& Text() { return m_line; }

    /// Sets the destination (an empty path means the standard error stream; any other UTF-8 path is opened
    /// for writing, emptying the file; null when that fails) and restarts the log clock. A file opened
    /// before is not closed. Not thread-safe against concurrent writers.
    static void SetFile(const std::string& path);
    /// The destination; the standard error stream until SetFile is called. May be null.
    static std::FILE*& Stream();
    /// Writes the text unchanged (no time, no newline) and flushes.
    static void Output(const std::string& text);
    /// The time() at which the destination was last set; 0 until then.
    static std::time_t StartTime();

  private:
    std::ostringstream m_line;
};
