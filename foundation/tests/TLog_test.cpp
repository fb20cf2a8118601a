/*
 * Checks where TLog lines go and how they look: a file set by SetFile, nothing when the path
 * cannot be opened, and standard error for the empty path. Each test logs into a folder under the
 * system temp directory named after the process id. TearDown closes the test's stream before
 * pointing the log back at standard error and deleting the folder.
 */
#include "foundation/TLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class TLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("daubrix_tlog_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        m_path = (m_folder / "DaubrixLog.txt").string();
    }
    void TearDown() override {
        CloseLogFile();
        TLog::SetFile("");
        fs::remove_all(m_folder);
    }
    // SetFile never closes what it opened before (lines may still be flushed there); the test closes it.
    void CloseLogFile() {
        std::FILE* file = TLog::Stream();
        // Standard error is never closed, and a null stream, left by a path that could not be
        // opened, is skipped.
        if (file != nullptr && file != stderr) std::fclose(file);
        TLog::Stream() = stderr;
    }
    std::string Contents() const {
        std::ifstream in(m_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path m_folder;
    std::string m_path;
};

TEST_F(TLogTest, LineIsElapsedSecondsColonTextNewline) {
    TLog::SetFile(m_path);
    { TLog().Start() << "loading resources"; }
    // Only one digit of elapsed seconds is allowed before ": ", so the line must be written under
    // ten seconds after StartTime.
    EXPECT_TRUE(std::regex_match(Contents(), std::regex("[0-9]: loading resources\n"))) << Contents();
    EXPECT_LE(std::time(nullptr) - TLog::StartTime(), 2);
}

TEST_F(TLogTest, LineWithoutStartCarriesTheTextAloneAndEmptyLineIsANewline) {
    TLog::SetFile(m_path);
    { TLog().Text() << "bare"; }
    { TLog line; }
    TLog::Output("raw");
    // Text() adds no time prefix, a TLog with nothing streamed still writes its newline, and
    // Output writes its string with no newline.
    EXPECT_EQ(Contents(), "bare\n\nraw");
}

TEST_F(TLogTest, SettingTheSamePathAgainEmptiesTheFile) {
    TLog::SetFile(m_path);
    { TLog().Start() << "first"; }
    CloseLogFile();
    // Reopening the same path must truncate the file, so "first" is expected to be gone.
    TLog::SetFile(m_path);
    { TLog().Start() << "second"; }
    EXPECT_EQ(Contents().find("first"), std::string::npos);
    EXPECT_NE(Contents().find("second"), std::string::npos);
}

TEST_F(TLogTest, UnopenableFolderSilencesTheLogAndEmptyPathMeansStandardError) {
    TLog::SetFile((m_folder / "missing" / "DaubrixLog.txt").string());
    EXPECT_EQ(TLog::Stream(), nullptr);
    { TLog().Start() << "dropped"; }  // must not crash
    TLog::Output("dropped");
    TLog::SetFile("");
    EXPECT_EQ(TLog::Stream(), stderr);
}

}  // namespace
