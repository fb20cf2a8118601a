// The writer: brush names, the PNG canvas, the JSON settings text and the pairing of settings with
// tips, through convert_abr_to_png on files from the test-side writer.

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

#include "AbrDescriptor.h"
#include "AbrFixtureWriter.h"
#include "BrushWriter.h"
#include "TempFolder.h"

using namespace abrtest;
using abraxa::BrushParam;
using abraxa::SettingsList;

namespace {

// These are the ten lines every JSON file ends with, whatever the brush holds; the last has no
// comma because it closes the object. Their count matches the ten fixed rows of the settings table
// checked below.
const std::string kFixedLines =
    "\t\"ShapeDynamics_RoundnessJitterBothAxes\": \"0\",\n"
    "\t\"ShapeDynamics_FlipXJitter\": \"0\",\n"
    "\t\"ShapeDynamics_FlipYJitter\": \"0\",\n"
    "\t\"Transfer_Opacity\": \"100\",\n"
    "\t\"Scattering_ScatterAlongAxis\": \"0\",\n"
    "\t\"Scattering_MinimumCount\": \"1\",\n"
    "\t\"ColorDynamics_TintAmount\": \"100\",\n"
    "\t\"ColorDynamics_TintMode\": \"Tint All\",\n"
    "\t\"ColorDynamics_Hue\": \"0\",\n"
    "\t\"ColorDynamics_Lightness\": \"100\"\n";

// Builds the exact text BuildSettingsJson must produce: the unquoted parametric flag first, then
// the case's own lines, then the fixed lines.
std::string Json(const std::string& parametric, const std::string& lines) {
    return "{\n\t\"BrushTipShape_Parametric\": " + parametric + ",\n" + lines + kFixedLines + "}\n";
}

struct Conversion {
    int result;
    std::string log;
};

// Runs a whole conversion into folder out and returns its code and log text; the settings it fills
// are discarded.
Conversion Convert(const std::string& file, const std::string& out, const std::string& options = "") {
    std::ostringstream log;
    std::vector<SettingsList> settings;
    int result = abraxa::convert_abr_to_png(file, options, out, settings, log);
    return {result, log.str()};
}

// Names each list in order against one shared set, so each later name is made unique against every
// earlier one.
std::vector<std::string> Names(const std::vector<SettingsList>& lists, const std::string& base) {
    std::set<std::string> given;
    std::vector<std::string> names;
    for (const auto& list : lists)
        names.push_back(abraxa::UniqueName(abraxa::BrushFileName(list, base), base, given));
    return names;
}

SettingsList Named(const std::string& name) {
    return {BrushParam{"Nm  ", "TEXT", name}};
}

struct NamingCase {
    const char* name;
    std::string base;
    std::vector<SettingsList> lists;
    std::vector<std::string> names;
};

// A name becomes base, "_" and the name, with spaces turned into underscores; three spaces leave
// two underscores, as strReplace of "__" by "_" does to "a___b" below. Control bytes, non-ASCII
// bytes and the characters ~<>|?*:\/' drop out, and a "$$$" resource keeps only what follows "=".
// Empty or single-space names count from _000, with the base kept as given. A name already given,
// compared without regard to case, gains _0, _1 and so on, and a counter name already taken is
// passed over.
TEST(BrushNames, NamingAndUniqueness) {
    const std::vector<NamingCase> cases = {
        {"named", "Soft", {Named("Round 19")}, {"Soft_Round_19"}},
        {"repeated",
         "Soft",
         {Named("Round"), Named("Round"), Named("Round")},
         {"Soft_Round", "Soft_Round_0", "Soft_Round_1"}},
        {"unnamed", "Soft", {Named(""), Named(""), Named("")}, {"Soft_000", "Soft_001", "Soft_002"}},
        {"base with spaces", "My Set", {Named(""), Named("Round")}, {"My Set_000", "My_Set_Round"}},
        {"resource name", "base", {Named("$$$/Presets/Brushes/Soft=Soft Round")}, {"base_Soft_Round"}},
        {"single space is no name", "b", {Named(" "), SettingsList{}}, {"b_000", "b_001"}},
        {"second name item after an empty one",
         "b",
         {{{"Nm  ", "TEXT", ""}, {"Nm  ", "TEXT", "Tip"}}},
         {"b_Tip"}},
        {"dropped bytes", "b", {Named("Ro\x01und \xc3\xa9~\x7f<>|?*:\\/'x")}, {"b_Round_x"}},
        {"three spaces leave two underscores", "b", {Named("a   b")}, {"b_a__b"}},
        {"empty name given twice", "b", {Named("000"), Named("")}, {"b_000", "b_001"}},
        // A macOS volume does not tell "Round" from "round": the later brush would replace the earlier one.
        {"names that differ only in case",
         "b",
         {Named("Round"), Named("round"), Named("ROUND"), Named("Round_0")},
         {"b_Round", "b_round_0", "b_ROUND_1", "b_Round_0_0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Names(c.lists, c.base), c.names);
    }
}

// The counter is padded to three digits but never cut, so the 1001st unnamed list gets s_1000.
TEST(BrushNames, CounterGrowsPastThreeDigits) {
    std::vector<SettingsList> lists(1001, SettingsList{});
    auto names = Names(lists, "s");
    EXPECT_EQ(names[999], "s_999");
    EXPECT_EQ(names[1000], "s_1000");
}

// strReplace resumes after the text it inserted, so replacing "__" with "_" turns "a___b" into
// "a__b" rather than "a_b", and replacing "x" with "xx" ends instead of growing forever.
// BrushBaseName drops the folder, the final ".abr" and apostrophes; a name whose only slash is the
// leading one keeps it.
TEST(BrushNames, ReplaceGoesOnAfterEachReplacement) {
    EXPECT_EQ(abraxa::strReplace("a___b", "__", "_"), "a__b");
    EXPECT_EQ(abraxa::strReplace("a b c", " ", "_"), "a_b_c");
    EXPECT_EQ(abraxa::strReplace("xx", "x", "xx"), "xxxx");
    EXPECT_EQ(abraxa::BrushBaseName("/in/set/It's.abr"), "Its");
    EXPECT_EQ(abraxa::BrushBaseName("a.tpl.abr"), "a.tpl");
    EXPECT_EQ(abraxa::BrushBaseName("/x.abr"), "/x");
}

// The side is the integer part of the diagonal of a square on the longer edge, sqrt(2 * max(w,
// h)^2). For example, 100 x 50 gives 141.4, so 141, and 707 gives 999.8, so 999, while a 2 x 2 tip
// fits its own side of 2.
TEST(BrushCanvas, SideTable) {
    const std::vector<std::tuple<int, int, int64_t>> cases = {
        {100, 50, 141}, {50, 100, 141},    {1, 1, 1}, {707, 707, 999},
        {708, 3, 1001}, {16384, 1, 23170}, {2, 2, 2}};
    for (const auto& [w, h, side] : cases) EXPECT_EQ(abraxa::CanvasSide(w, h), side) << w << "x" << h;
}

// On the 141 side, the 50 rows start at (141 - 50) / 2 = 45 and the 100 columns at (141 - 100) / 2
// = 20. The alphas run from 1 to 200 and are never 0, so exactly the 5000 tip pixels are covered
// and everything else is transparent.
TEST(BrushCanvas, TipIsCentredOnATransparentSquare) {
    abraxa::brush tip;
    tip.width = 100;
    tip.height = 50;
    tip.pixels.assign(100 * 50 * 4, 0);
    for (size_t i = 0; i < tip.pixels.size(); i += 4)
        tip.pixels[i + 3] = static_cast<uint8_t>(1 + (i / 4) % 200);
    int64_t side = 0;
    auto canvas = abraxa::BuildTipCanvas(tip, side);
    ASSERT_EQ(side, 141);
    auto alphaAt = [&](int64_t row, int64_t col) {
        return canvas[static_cast<size_t>((row * side + col) * 4 + 3)];
    };
    EXPECT_EQ(alphaAt(45, 20), 1);  // the tip's top-left pixel
    EXPECT_EQ(alphaAt(45, 21), 2);
    EXPECT_EQ(alphaAt(45 + 49, 20 + 99), tip.pixels[(49 * 100 + 99) * 4 + 3]);
    size_t covered = 0;
    for (size_t i = 3; i < canvas.size(); i += 4) covered += canvas[i] != 0;
    EXPECT_EQ(covered, 5000u);
    EXPECT_EQ(alphaAt(44, 20), 0);
    EXPECT_EQ(alphaAt(45, 19), 0);
}

// The 5 x 3 tip lands on a 7 x 7 canvas, and with -i it is white with its samples as alpha. A
// version 2 file with no descriptor gives a JSON with parametric 0 and no mapped lines, and the
// log names the JSON saved for brush #1.
TEST(BrushJson, Version2BrushWritesPngAndExactJson) {
    TempFolder dir;
    TipSpec tip = PatternTip(5, 3);
    tip.name = u"Round 19";
    WriteFile(dir / "Soft.abr", OldFormatFile(2, {tip}));
    Conversion c = Convert(dir / "Soft.abr", dir.Path(), "-i");
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(Listing(dir.Path()),
              (std::vector<std::string>{"Soft.abr", "Soft_Round_19.json", "Soft_Round_19.png"}));
    EXPECT_EQ(ReadText(dir / "Soft_Round_19.json"), Json("0", ""));
    EXPECT_NE(c.log.find("saving brush #1 to file 'Soft_Round_19.json'\n"), std::string::npos);

    std::vector<uint8_t> png;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(png, w, h, dir / "Soft_Round_19.png"), 0u);
    ASSERT_EQ(w, 7u);  // (int) sqrt(2 * 25)
    ASSERT_EQ(h, 7u);
    // Top-left of the tip at row 3 - 1 = 2, column 3 - 2 = 1; white with the sample as alpha.
    const size_t at = (2 * 7 + 1) * 4;
    EXPECT_EQ(std::vector<uint8_t>(png.begin() + at, png.begin() + at + 4),
              (std::vector<uint8_t>{255, 255, 255, tip.samples[0]}));
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

struct MappingCase {
    const char* name;
    std::function<void(DescriptorWriter&)> items;
    std::string lines;
};

// Each case's items are read into one list and rendered, and the expected text shows the rules.
// bVTy 0 to 7 map to None, Fade Out, Pen Pressure, Pen Tilt, None, None, Direction and Direction,
// and -1 maps to None. A flip is written once, and under the dual brush object only the hue jitter
// after clVr survives. Names under objects and unknown keys under an object are dropped, while a
// key before any object keeps itself. Quotes, backslashes and newlines are escaped.
TEST(BrushJson, MappingTable) {
    const std::vector<MappingCase> cases = {
        {"diameter", [](auto& d) { d.Object("Brsh", "computedBrush", 1).UnitFloat("Dmtr", 25); },
         "\t\"BrushTipShape_Size\": \"25.00\",\n"},
        {"size control 2", [](auto& d) { d.Object("szVr", "brVr", 1).Long("bVTy", 2); },
         "\t\"ShapeDynamics_SizeControl\": \"Pen Pressure\",\n"},
        {"controls",
         [](auto& d) {
             d.Object("opVr", "brVr", 1)
                 .Long("bVTy", 0)
                 .Long("bVTy", 1)
                 .Long("bVTy", 3)
                 .Long("bVTy", 4)
                 .Long("bVTy", 5);
             // These items still fall under the opVr object, the last one opened, so they also map
             // to the opacity control.
             d.Long("bVTy", 6).Long("bVTy", 7).Long("bVTy", -1);
         },
         "\t\"Transfer_OpacityControl\": \"None\",\n\t\"Transfer_OpacityControl\": \"Fade Out\",\n"
         "\t\"Transfer_OpacityControl\": \"Pen Tilt\",\n\t\"Transfer_OpacityControl\": \"None\",\n"
         "\t\"Transfer_OpacityControl\": \"None\",\n\t\"Transfer_OpacityControl\": \"Direction\",\n"
         "\t\"Transfer_OpacityControl\": \"Direction\",\n\t\"Transfer_OpacityControl\": \"None\",\n"},
        {"flipX once",
         [](auto& d) {
             d.Object("Brsh", "sampledBrush", 2).Bool("flipX", 1).Bool("flipX", 0).Bool("flipY", 0);
         },
         "\t\"BrushTipShape_FlipX\": \"1\",\n\t\"BrushTipShape_FlipY\": \"0\",\n"},
        {"dual brush",
         [](auto& d) {
             d.Object("dualBrush", "dualBrush", 3).Bool("useDualBrush", 1).Object("Brsh", "computedBrush", 1);
             d.UnitFloat("Dmtr", 9)
                 .Object("scatterDynamics", "brVr", 1)
                 .Long("jitter", 5)
                 .Object("clVr", "x", 1);
             d.UnitFloat("H   ", 7);
         },
         "\t\"ColorDynamics_HueJitter\": \"7.00\",\n"},
        {"texture name and brush name",
         [](auto& d) {
             d.Text("Nm  ", u"Top")
                 .Object("Txtr", "Ptrn", 1)
                 .Text("Nm  ", u"Paper")
                 .Object("Brsh", "b", 1)
                 .Text("Nm  ", u"x");
         },
         ""},
        {"count under any object", [](auto& d) { d.Object("whatever", "w", 1).Long("Cnt ", 3); },
         "\t\"Scattering_Count\": \"3\",\n"},
        {"value before any object keeps its key", [](auto& d) { d.Bool("useTipDynamics", 1); },
         "\t\"useTipDynamics\": \"1\",\n"},
        {"unknown key under an object", [](auto& d) { d.Object("Brsh", "b", 1).Bool("Intr", 1); }, ""},
        {"quotes escaped", [](auto& d) { d.Text("ti\"tle", u"say \"hi\"\\\n"); },
         "\t\"ti\\\"tle\": \"say \\\"hi\\\"\\\\\\u000a\",\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DescriptorWriter d;
        c.items(d);
        std::vector<SettingsList> lists;
        abraxa::ByteCursor cursor(d.Data());
        abraxa::ReadSettingsLists(cursor, lists);
        ASSERT_EQ(lists.size(), 1u);
        // With false as the second argument, the parametric field reads 0.
        EXPECT_EQ(abraxa::BuildSettingsJson(lists[0], false), Json("0", c.lines));
    }
}

// Only the Sampled object names tip a's identifier, so only it gets a PNG and parametric 0.
// Computed and the nameless third list get JSON only, with parametric 1, and the third is counted
// as Set_000. The tip without an identifier is not paired with the empty name, so it writes
// nothing.
TEST(BrushJson, SectionedPairingByTipIdentifier) {
    TempFolder dir;
    TipSpec a = PatternTip(4, 2), noId = PatternTip(2, 2);
    a.id = TipId(1);
    DescriptorWriter d;
    d.List("Brsh", 3);
    BrushObject(d, u"Sampled", 4, a.id);
    BrushObject(d, u"Computed", 30);
    d.ListObject("brushPreset", 1).Text("Nm  ", u"");  // an empty value must not find the tip without id
    WriteFile(dir / "in/Set.abr", V6File(2, {a, noId}, &d.Data()));
    Conversion c = Convert(dir / "in/Set.abr", dir.Path());
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"Set_000.json", "Set_Computed.json",
                                                             "Set_Sampled.json", "Set_Sampled.png", "in"}));
    EXPECT_NE(ReadText(dir / "Set_Computed.json").find("\"BrushTipShape_Parametric\": 1,"),
              std::string::npos);
    EXPECT_NE(ReadText(dir / "Set_Sampled.json").find("\"BrushTipShape_Parametric\": 0,"), std::string::npos);
    EXPECT_NE(ReadText(dir / "Set_000.json").find("\"BrushTipShape_Parametric\": 1,"), std::string::npos);
}

// A readable file with no settings writes nothing and returns 0, and a TPL without settings also
// logs "holds no brush settings (ERROR 0)". A samp record length of -1 fails with -4, and a file
// that does not exist fails with -1. The output folder is left as it was.
TEST(BrushJson, NothingWrittenWithoutSettings) {
    TempFolder dir;
    WriteFile(dir / "in/NoDesc.abr", V6File(2, {PatternTip(2, 2)}, nullptr));
    WriteFile(dir / "in/Empty.tpl", ByteWriter().Raw("8BTP").I16(1).I16(0).I32(0).Data());
    WriteFile(dir / "in/Bad.abr", ByteWriter().I16(6).I16(2).Raw("8BIMsamp").I32(4).I32(-1).Data());
    EXPECT_EQ(Convert(dir / "in/NoDesc.abr", dir.Path()).result, 0);
    Conversion empty = Convert(dir / "in/Empty.tpl", dir.Path());
    EXPECT_EQ(empty.result, 0);
    EXPECT_NE(empty.log.find("holds no brush settings (ERROR 0)\n"), std::string::npos);
    Conversion bad = Convert(dir / "in/Bad.abr", dir.Path());
    EXPECT_EQ(bad.result, -4);
    EXPECT_NE(bad.log.find(" (ERROR -4)\n"), std::string::npos);
    Conversion missing = Convert(dir / "in/None.abr", dir.Path());
    EXPECT_EQ(missing.result, -1);
    EXPECT_EQ(missing.log, "could not find or open file '" + (dir / "in/None.abr") + "' (ERROR -1)\n");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"in"}));
}

// A folder where S_A.json would go is reported, and the conversion moves on to brush B. Then a
// folder in place of S_A.png makes lodepng fail with error 79, which fails the whole conversion
// with -4, yet B's PNG and its rewritten JSON are still written.
TEST(BrushJson, UnwritableFilesAreReported) {
    TempFolder dir;
    TipSpec a = PatternTip(2, 2), b = PatternTip(2, 2);
    a.name = u"A";
    b.name = u"B";
    WriteFile(dir / "S.abr", OldFormatFile(2, {a, b}));
    std::filesystem::create_directory(dir / "S_A.json");
    Conversion c = Convert(dir / "S.abr", dir.Path());
    EXPECT_NE(c.log.find("could not create file '" + (dir / "S_A.json") + "': is a folder, not a file\n"),
              std::string::npos)
        << c.log;
    EXPECT_TRUE(std::filesystem::exists(dir / "S_B.json"));

    std::filesystem::remove(dir / "S_A.png");
    std::filesystem::create_directory(dir / "S_A.png");  // the encoder cannot write; the rest is written
    std::filesystem::remove(dir / "S_B.json");
    c = Convert(dir / "S.abr", dir.Path());
    EXPECT_EQ(c.result, -4);
    EXPECT_NE(c.log.find("PNG encoder error 79: "), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "S_B.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "S_B.json"));
}

// A full disk shows only when the bytes go out, after the file was opened. Files linked to /dev/full
// stand in for it: the loss is named, what stood there stays as it was (here the link), nothing
// half-written is left beside it, and a lost PNG fails the conversion.
TEST(BrushJson, FilesThatDoNotGoOutInFullAreReportedAndLeaveWhatStood) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    for (const std::string lost : {"S_A.json", "S_A.png"}) {
        SCOPED_TRACE(lost);
        TempFolder dir;
        TipSpec a = PatternTip(2, 2), b = PatternTip(2, 2);
        a.name = u"A";
        b.name = u"B";
        WriteFile(dir / "S.abr", OldFormatFile(2, {a, b}));
        // Opening a link to /dev/full succeeds but every write fails with no space left, so the
        // loss shows only while writing.
        std::filesystem::create_symlink("/dev/full", dir / lost);
        Conversion c = Convert(dir / "S.abr", dir.Path());
        EXPECT_NE(
            c.log.find("could not write file '" + (dir / lost) + "' in full: no space left on device\n"),
            std::string::npos)
            << c.log;
        EXPECT_EQ(std::filesystem::read_symlink(dir / lost), "/dev/full");
        // Either lost file fails the conversion; every other file is still written.
        EXPECT_EQ(c.result, -4);
        EXPECT_EQ(Listing(dir.Path()),
                  (std::vector<std::string>{"S.abr", "S_A.json", "S_A.png", "S_B.json", "S_B.png"}));
    }
}

// Keys match exactly, trailing spaces included, so "Mnm" finds nothing. A known key under an
// unlisted parent maps to "", a key with no parent keeps itself when unmapped, and "Cnt " maps
// under any parent. Fresh flags for each row keep an earlier flip from hiding a later one.
TEST(BrushJson, DescriptionTable) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"Nm  ", "", "Name"},
        {"Nm  ", "Brsh", "Name"},
        {"Nm  ", "Txtr", ""},
        {"Nm  ", "Dual Brush", ""},
        {"Dmtr", "Brsh", "BrushTipShape_Size"},
        {"Dmtr", "szVr", ""},
        {"Dmtr", "", "Dmtr"},
        {"Mnm ", "opVr", "Transfer_MinimumOpacity"},
        {"Mnm", "opVr", ""},
        {"H   ", "clVr", "ColorDynamics_HueJitter"},
        {"Cnt ", "anything", "Scattering_Count"},
        {"dualBrush", "Brsh", "Dual Brush"},
        {"Brsh", "", "Brsh"},
    };
    for (const auto& [key, parent, desc] : cases) {
        abraxa::OnceFlags once;
        EXPECT_EQ(abraxa::getDesc(key, parent, once), desc) << key << " under " << parent;
    }
    // One set of flags is shared across these calls: each flip maps the first time under Brsh and
    // to "" after that.
    abraxa::OnceFlags once;
    EXPECT_EQ(abraxa::getDesc("flipX", "Brsh", once), "BrushTipShape_FlipX");
    EXPECT_EQ(abraxa::getDesc("flipY", "Brsh", once), "BrushTipShape_FlipY");
    EXPECT_EQ(abraxa::getDesc("flipX", "Brsh", once), "");
    EXPECT_EQ(abraxa::getDesc("flipY", "Brsh", once), "");
}

// Checks the settings table: JSON keys are unique, a done flag exists exactly on read-once rows,
// and every descriptor row is the one found for its own parent and key, so no earlier row shadows
// it. The ten fixed rows match the ten fixed JSON lines, and the table opens with the tip flag row
// and closes with ColorDynamics_Lightness, the last fixed line.
TEST(BrushSettingsTable, RowsAreUniqueAndFound) {
    std::set<std::string_view> keys;
    size_t fixed = 0;
    for (size_t i = 0; i < abraxa::kBrushSettings.size(); ++i) {
        const auto& row = abraxa::kBrushSettings[i];
        EXPECT_TRUE(keys.insert(row.jsonKey).second) << row.jsonKey;
        fixed += row.source == abraxa::SettingSource::kFixed;
        // A read-once row without its flag would be written every time; a flag elsewhere would hide items.
        EXPECT_EQ(row.done != nullptr, row.source == abraxa::SettingSource::kDescriptorOnce) << row.jsonKey;
        if (row.source == abraxa::SettingSource::kDescriptor ||
            row.source == abraxa::SettingSource::kDescriptorOnce ||
            row.source == abraxa::SettingSource::kAnyParent) {
            EXPECT_EQ(abraxa::FindDescriptorSetting(row.abrParent, row.abrKey), i) << row.jsonKey;
        }
    }
    EXPECT_EQ(fixed, 10u);
    EXPECT_EQ(abraxa::kBrushSettings.front().source, abraxa::SettingSource::kTipFlag);
    EXPECT_EQ(abraxa::kBrushSettings.back().jsonKey, "ColorDynamics_Lightness");
    // Keys must match with their trailing space, and "Cnt " gives the same row under any parent as
    // under none.
    EXPECT_FALSE(abraxa::FindDescriptorSetting("Brsh", "Cnt").has_value());
    EXPECT_EQ(abraxa::FindDescriptorSetting("anything", "Cnt "), abraxa::FindDescriptorSetting("", "Cnt "));
}

}  // namespace
