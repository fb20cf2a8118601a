// The monitor's decisions that need no host: when to rescan, which identifier a file names, the
// preference script of the brush folder.
#include <gtest/gtest.h>

#include "monitor/TavrinMonitor.h"

namespace {

// Each row gives the current time, the last rescan time, whether an update has already run, the
// queued count, and the expected answer.
TEST(RescanDue, QuietTimeAndQueuedCount) {
    struct Row {
        const char* name;
        int64_t now;
        int64_t last;
        bool updated;
        int32_t queued;
        bool due;
    };
    // The first three rows fix the time bound: 110 minus 100 is 10, which is not due, and 11 is
    // due unless an update already ran. The last two rows fix the count bound: with no time
    // elapsed and the update flag set, 24 queued is not due and 25 is.
    const Row rows[] = {
        {"ten seconds exactly", 110, 100, false, 1, false},
        {"eleven seconds", 111, 100, false, 1, true},
        {"eleven seconds, already updated", 111, 100, true, 1, false},
        {"24 queued", 100, 100, true, 24, false},
        {"25 queued, whatever the time", 100, 100, true, 25, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RescanDue(row.now, row.last, row.updated, row.queued), row.due) << row.name;
    }
}

// The timer rescans only after something has been queued, at most once per batch, and it leaves
// the queue itself untouched.
TEST(RescanDue, OneTimerRescanPerQueuedBatch) {
    TavrinImportedFilesInfo info;
    info.RescanWhenDue(1000);
    EXPECT_EQ(info.UpdateCount(), 0) << "nothing queued since load";
    // A null entity still counts as queued, so the timer starts from time 1000.
    info.AddToQueue(nullptr, 1000);
    info.RescanWhenDue(1010);
    EXPECT_EQ(info.UpdateCount(), 0);
    // 1011 is the first time more than ten seconds after 1000.
    info.RescanWhenDue(1011);
    EXPECT_EQ(info.UpdateCount(), 1);
    info.RescanWhenDue(1050);
    EXPECT_EQ(info.UpdateCount(), 1) << "none until another entity is queued";
    EXPECT_EQ(info.QueuedCount(), 0);
    EXPECT_EQ(info.Queue().size(), 1u) << "the queue itself waits for the import";
}

TEST(GetUIDFromFilePath, DigitsBeforeTheLastDot) {
    struct Row {
        const char* path;
        uint64_t uid;
    };
    // Dots in folder names are ignored, as are backslash separators and a prefix such as "frame_".
    // The largest uint64_t value parses, one past it gives 0, and so do a name without an
    // extension, a name without digits, and an empty path.
    const Row rows[] = {
        {"/cache/123.tqf", 123},
        {"/cache/frame_456.tqp", 456},
        {"789.tqg", 789},
        {"/a.b/10.tqb", 10},
        {"C:\\Users\\me\\FrameCache\\321.tqf", 321},
        {"D:\\a_b\\654.tqp", 654},
        {"\\\\server\\share\\x.y\\987.tqg", 987},
        {"/cache/18446744073709551615.tqf", 18446744073709551615ull},
        {"/cache/18446744073709551616.tqf", 0},
        {"/cache/noext", 0},
        {"/cache/abc.tqf", 0},
        {"", 0},
    };
    for (const Row& row : rows) EXPECT_EQ(GetUIDFromFilePath(row.path), row.uid) << row.path;
    // A null path also gives 0 rather than failing.
    EXPECT_EQ(GetUIDFromFilePath(nullptr), 0u);
}

TEST(UniversalBrushPathScript, EscapesQuotesBackslashesAndLineBreaks) {
    // The quote, newline, single quote and backslash each become a backslash escape, while the tab
    // becomes the hex escape \x09. The result is one savePrefAsString call.
    EXPECT_EQ(UniversalBrushPathScript("/a\"b\nc'\t"),
              "app.preferences.savePrefAsString(\"Daubrix\", \"Universal Brush Path\", "
              "\"/a\\\"b\\nc\\'\\x09\");");
}

TEST(UniversalBrushPathScript, DoublesEveryBackslash) {
    EXPECT_EQ(UniversalBrushPathScript("C:\\a\\b"),
              "app.preferences.savePrefAsString(\"Daubrix\", \"Universal Brush Path\", \"C:\\\\a\\\\b\");");
    EXPECT_EQ(UniversalBrushPathScript("/Users/x"),
              "app.preferences.savePrefAsString(\"Daubrix\", \"Universal Brush Path\", \"/Users/x\");");
}

}  // namespace
