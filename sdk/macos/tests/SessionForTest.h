/*
 * Gives each test its own session tag from the process id and a per-process counter and sets it in
 * the session tag variable; the destructor deletes matching runtime-folder entries and unsets it.
 */
#pragma once
// A session tag of its own for one test, so parallel runs never share names.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "macos/Session.h"

class SessionForTest {
  public:
    SessionForTest() {
        static std::atomic<int> counter{0};
        // The trailing x keeps one tag from matching inside another in the substring search below:
        // mt7n1x is not part of mt7n10x, while mt7n1 would be.
        m_tag = "mt" + std::to_string(getpid()) + "n" + std::to_string(counter++) + "x";
        setenv(macos::kSessionTagVariable, m_tag.c_str(), 1);
    }
    ~SessionForTest() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(macos::UserRuntimeFolder(), error)) {
            if (entry.path().filename().string().find(m_tag) != std::string::npos) {
                std::filesystem::remove_all(entry.path(), error);
            }
        }
        unsetenv(macos::kSessionTagVariable);
    }
    const std::string& Tag() const { return m_tag; }

  private:
    std::string m_tag;
};
