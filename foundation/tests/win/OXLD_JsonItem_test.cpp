/*
 * Pins the behaviour of OXLD_JsonItem's lenient reader, its dotted-key lookup, its build and
 * remove calls and its writer, including the reader's quirks as they stand. ParseText and
 * StringifyText wrap Parse and Stringify so that each can be done in one call. Several tests check
 * that the reader stays within the view it is given, stops nesting at kJsonMaxDepth, and reads the
 * writer's text back into a tree that writes out unchanged.
 */
#include "foundation/OXLD_JsonItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace {

std::unique_ptr<OXLD_JsonItem> ParseText(std::string_view text) {
    auto root = std::make_unique<OXLD_JsonItem>();
    root->Parse(text);
    return root;
}

std::string StringifyText(const OXLD_JsonItem& item) {
    std::string out;
    item.Stringify(out);
    return out;
}

TEST(JsonReader, EmptyTextGivesEmptyRoot) {
    auto root = ParseText("");
    EXPECT_EQ(root->Type(), OXLD_JsonType::None);
    EXPECT_EQ(root->Count(), 0);
    // An index past the end gives null rather than failing.
    EXPECT_EQ((*root)[0], nullptr);
}

TEST(JsonReader, ShortcutFormIsArrayOfObjects) {
    auto root = ParseText(R"([{"type":"brush","key":"b","mods":["shift","alt"]},{"type":"fill","key":"g"}])");
    ASSERT_EQ(root->Type(), OXLD_JsonType::Array);
    ASSERT_EQ(root->Count(), 2);
    const OXLD_JsonItem* first = (*root)[0];
    ASSERT_EQ(first->Type(), OXLD_JsonType::Object);
    EXPECT_EQ((*first)("type")->String(), "brush");
    EXPECT_EQ((*first)("key")->String(), "b");
    EXPECT_TRUE((*first)("mods")->InArrStr("alt"));
    EXPECT_FALSE((*first)("mods")->InArrStr("command"));
    // A missing key gives null.
    EXPECT_EQ((*(*root)[1])("mods"), nullptr);
    EXPECT_EQ(first->GetSelfIndexInParent(), 0);
    EXPECT_EQ((*root)[1]->GetSelfIndexInParent(), 1);
    // The root has no parent, so its index is -1.
    EXPECT_EQ(root->GetSelfIndexInParent(), -1);
}

TEST(JsonReader, UnquotedKeysAreAccepted) {
    auto root = ParseText(R"({type:"glue", key_2 : 5})");
    EXPECT_EQ((*root)("type")->String(), "glue");
    EXPECT_EQ((*root)("key_2")->Number(), 5.0);
}

struct NumberCase {
    const char* name;
    const char* text;
    std::vector<double> values;
};

TEST(JsonReader, NumbersInArrays) {
    const NumberCase cases[] = {
        {"two commas between", "[1,,2]", {1, 2}},
        {"exponent resumes after digits", "[1e5]", {100000, 5}},
        {"negative fraction", "[-2.5]", {-2.5}},
        {"leading dot", "[.5]", {0.5}},
        {"lone minus is zero", "[-]", {0}},
        {"overflow is infinite", "[1e999]", {std::numeric_limits<double>::infinity(), 999}},
        {"true, TRUE, false, FALSE, null, Null, NULL",
         "[true,TRUE,false,FALSE,null,Null,NULL]",
         {1, 1, 0, 0, 0, 0, 0}},
    };
    for (const NumberCase& c : cases) {
        auto root = ParseText(c.text);
        ASSERT_EQ(root->Count(), static_cast<int32_t>(c.values.size())) << c.name;
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ((*root)[static_cast<int>(i)]->Type(), OXLD_JsonType::Number) << c.name;
            EXPECT_EQ((*root)[static_cast<int>(i)]->Number(), c.values[i]) << c.name << " #" << i;
        }
    }
}

TEST(JsonReader, NumberCountIsRunLength) {
    auto root = ParseText("[-12.50]");
    // A number's Count is the length of its text: "-12.50" has six characters.
    EXPECT_EQ((*root)[0]->Count(), 6);
}

TEST(JsonReader, CapitalisedLiteralEndsTheParse) {
    auto root = ParseText("[1, True, 2]");
    ASSERT_EQ(root->Count(), 2);  // 1 and the unmatched literal; 2 is never reached
    EXPECT_EQ((*root)[0]->Number(), 1.0);
    // A mixed-case literal matches neither spelling and reads as 0.
    EXPECT_EQ((*root)[1]->Number(), 0.0);
}

TEST(JsonReader, TruncatedLiteralAtEndReadsAsTrue) {
    auto root = ParseText("tr");
    // "tr" matches "true" up to its own length, as CompByShortStr compares only up to the shorter
    // string.
    EXPECT_EQ(root->Type(), OXLD_JsonType::Number);
    EXPECT_EQ(root->Number(), 1.0);
}

TEST(JsonReader, StringEscapes) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view value;
    };
    const Case cases[] = {
        {"escaped quote", R"("a\"b")", "a\"b"},
        {"backslash n stays two bytes", R"("a\nb")", "a\\nb"},
        {"u escape", R"("\u00e9")", "\xC3\xA9"},
        {"u escape three bytes", R"("\u20AC")", "\xE2\x82\xAC"},
        {"U escape any length", R"("\U1F600")", "\xF0\x9F\x98\x80"},
        {"U escape beyond unicode", R"("\UFFFFFFFFFF")", "\xEF\xBF\xBD"},
        {"surrogates encoded apart", R"("\ud83d\ude00")", "\xED\xA0\xBD\xED\xB8\x80"},
        {"unterminated runs to end", R"("abc)", "abc"},
        {"backslash at the very end", "\"ab\\", "ab\\"},
    };
    for (const Case& c : cases) {
        auto root = ParseText(c.text);
        ASSERT_EQ(root->Type(), OXLD_JsonType::String) << c.name;
        EXPECT_EQ(root->String(), c.value) << c.name;
        // A string's Count is its length in bytes after unescaping.
        EXPECT_EQ(root->Count(), static_cast<int32_t>(c.value.size())) << c.name;
    }
}

// Guards a reader that took four characters after "\u" even when the text ended sooner.
TEST(JsonReader, UEscapeAtEndOfTextStaysInside) {
    const std::string backing = std::string("\"\\u4") + "1234";
    const std::string_view text(backing.data(), 4);  // the view ends right after "\u4"
    OXLD_JsonItem item;
    EXPECT_EQ(item.Parse(text), text.size());
    EXPECT_EQ(item.String(), "\x04");
    OXLD_JsonItem bare;
    bare.Parse(std::string_view(backing.data(), 3));  // ends right after "\u"
    // No hex digit at all gives a single NUL byte.
    EXPECT_EQ(bare.String(), std::string_view("\0", 1));
}

TEST(JsonReader, DoubledBackslashBeforeQuoteIsAnEscapedQuote) {
    auto root = ParseText(R"(["a\\", "b"])");
    ASSERT_EQ(root->Count(), 2);
    // The string runs on past the comma to the quote before b. The quote after b then opens a
    // second, unterminated string that holds the closing bracket.
    EXPECT_EQ((*root)[0]->String(), "a\\\", ");
    EXPECT_EQ((*root)[1]->String(), "]");
}

TEST(JsonReader, TextEndsAtNul) {
    const std::string text("[1,\0 2]", 7);
    auto root = ParseText(text);
    // Reading stops at the NUL, so the 2 after it is never seen.
    EXPECT_EQ(root->Count(), 1);
}

// Guards the host's stack against a file of nothing but brackets.
TEST(JsonReader, DeepNestingStopsAtLimit) {
    const std::string text(100000, '[');
    auto root = ParseText(text);
    int depth = 0;
    for (const OXLD_JsonItem* item = root.get(); item && item->Type() == OXLD_JsonType::Array;
         item = (*item)[0]) {
        ++depth;
    }
    // The root array counts as one level, so the chain is one longer than the limit.
    EXPECT_EQ(depth, kJsonMaxDepth + 1);
}

TEST(JsonReader, MemberWithoutValueEndsItsObject) {
    auto root = ParseText(R"([{"a":}, {"b":1}])");
    ASSERT_EQ(root->Count(), 2);
    // The member is kept with no value, its object ends there, and the next object is still read.
    EXPECT_EQ((*(*root)[0])("a")->Type(), OXLD_JsonType::None);
    EXPECT_EQ((*(*root)[1])("b")->Number(), 1.0);
}

TEST(JsonLookup, DottedKeysWalkObjects) {
    auto root = ParseText(R"({"a":{"b":{"c":3}}, "x.y":1, "list":["p","q"]})");
    EXPECT_EQ((*root)("a.b.c")->Number(), 3.0);
    EXPECT_EQ((*root)("a.b")->Type(), OXLD_JsonType::Object);
    EXPECT_EQ((*root)("missing.b"), nullptr);
    EXPECT_EQ((*root)("a.missing"), nullptr);
    EXPECT_EQ((*root)("x.y"), nullptr);  // a key holding a dot cannot be found
    // On an array, a dotted key matches a string element by its value.
    EXPECT_EQ((*root)("list.q")->String(), "q");
    EXPECT_EQ((*root)("list.r"), nullptr);
    // A number has no members, so any key gives null.
    EXPECT_EQ((*(*root)("a.b.c"))("c"), nullptr);
}

TEST(JsonScan, FindUnknownBlockStartTable) {
    struct Case {
        std::string_view text;
        OXLD_JsonScan code;
        size_t pos;
    };
    const Case cases[] = {
        {"  {", OXLD_JsonScan::ObjectBegin, 3}, {"x}", OXLD_JsonScan::ObjectEnd, 2},
        {"[", OXLD_JsonScan::ArrayBegin, 1},    {" ]", OXLD_JsonScan::ArrayEnd, 2},
        {"ab\"", OXLD_JsonScan::String, 2},     {"x-", OXLD_JsonScan::Number, 1},
        {"zT", OXLD_JsonScan::Boolean, 1},      {"zN", OXLD_JsonScan::Null, 1},
        {"zzz", OXLD_JsonScan::End, 3},
    };
    for (const Case& c : cases) {
        OXLD_JsonScan code = OXLD_JsonScan::End;
        EXPECT_EQ(FindUnknownBlockStart(c.text, 0, code), c.pos) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
}

TEST(JsonScan, CompByShortStrStopsAtShorter) {
    EXPECT_EQ(CompByShortStr("true", "tr", 0), 2u);
    EXPECT_EQ(CompByShortStr("true", "trueish", 0), 4u);
    EXPECT_EQ(CompByShortStr("true", "True", 0), 0u);
    // The comparison starts at the given offset of the text and counts matching characters up to
    // the shorter of the two; a case difference at the first character gives 0.
    EXPECT_EQ(CompByShortStr("null", "xnu", 1), 2u);
}

TEST(JsonBuild, AddAndRemove) {
    OXLD_JsonItem root;
    root.AddPairArray(std::nullopt);
    OXLD_JsonItem array;
    array.AddPairArray(std::nullopt);
    EXPECT_EQ(array.AddItem(), 0);
    auto kept = std::make_shared<OXLD_JsonItem>();
    array.AddItem(kept);
    array.AddItem(nullptr);
    array.AddPairString(std::nullopt, "s");
    EXPECT_EQ(array.Count(), 5);
    // A null argument removes one null entry.
    array.RemoveItem(nullptr);
    EXPECT_EQ(array.Count(), 4);
    EXPECT_EQ(kept->Parent(), &array);
    array.RemoveItem(kept.get());
    EXPECT_EQ(array.Count(), 3);
    // Removing `kept` drops the array's share, leaving the test's pointer as the only owner.
    EXPECT_EQ(kept.use_count(), 1);
    OXLD_JsonItem stranger;
    // An item that is not a child leaves the array unchanged.
    array.RemoveItem(&stranger);
    EXPECT_EQ(array.Count(), 3);
    auto taken = array.RemoveItem(2);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->String(), "s");
    // The returned item still lives, but it no longer has a parent.
    EXPECT_EQ(taken->Parent(), nullptr);
    EXPECT_EQ(array.RemoveItem(7), nullptr);
    EXPECT_EQ(array.Count(), 2);
}

TEST(JsonBuild, CopyShallowSharesChildren) {
    auto source = std::make_unique<OXLD_JsonItem>();
    source->Parse(R"({"k":[1,2]})");
    OXLD_JsonItem copy;
    copy.CopyShallow(*source);
    // Both trees hold the same child pointer.
    EXPECT_EQ(copy("k"), (*source)("k"));
    source.reset();  // the copy keeps the shared children alive
    ASSERT_NE(copy("k"), nullptr);
    EXPECT_EQ((*copy("k"))[1]->Number(), 2.0);
    // The shared child is not indexed in the copy: its index reads -1 once the source is gone.
    EXPECT_EQ(copy("k")->GetSelfIndexInParent(), -1);
}

TEST(JsonWriter, FormatsAsBefore) {
    auto root = ParseText("[true, null, 2]");
    // Numbers are written with six decimals, literals as the numbers they read as, one element per
    // line, and a newline after the closing bracket.
    EXPECT_EQ(StringifyText(*root), "[\n1.000000,\n0.000000,\n2.000000]\n");
    OXLD_JsonItem object;
    object.Parse(R"({"a":"x"})");
    EXPECT_EQ(StringifyText(object), "{\n\"a\":\"x\"}\n");
}

TEST(JsonWriter, EscapeStringReplacesOutput) {
    std::string out = "old";
    OXLD_JsonItem::EscapeString("q\"b\\n\n'\t", out);
    EXPECT_EQ(out, "q\\\"b\\u005cn\\u000a'\\u0009");
}

TEST(JsonWriter, HugeNumberWrittenInFull) {
    OXLD_JsonItem root;
    root.Parse("[]");
    root.AddPairNumber(std::nullopt, 1e300);
    root.AddPairNumber(std::nullopt, -1e-9);
    const std::string text = StringifyText(root);
    auto back = ParseText(text);
    // 1e300 is written with all its digits, so it reads back exactly.
    EXPECT_EQ((*back)[0]->Number(), 1e300);
    EXPECT_EQ((*back)[1]->Number(), 0.0);  // six decimals
}

// The writer's text must read back to the same tree: this is the round trip that used to lose nested
// objects' braces, turn line feeds into "\n" and end strings that finished in a backslash.
TEST(JsonWriter, OutputReadsBackUnchanged) {
    OXLD_JsonItem root;
    root.Parse(R"({"a":{"b":{"c":1}},"empty":{},"list":[1,[2,3],{"d":"e"}]})");
    root.AddPairString(std::string_view("tricky \"key\"\\"),
                       std::string_view("line\nfeed\\\tq\"\x01\xC3\xA9\\"));
    // A value with no string reads back as the empty string.
    root.AddPairString(std::string_view("unset"), std::nullopt);
    auto wrapped = std::make_shared<OXLD_JsonItem>();
    wrapped->Parse("{}");
    wrapped->AddPairNumber(std::string_view("n"), 4);
    root.AddPairItem(std::string_view("wrap"), wrapped);
    root.AddPairItem(std::string_view("keyedWrap"), nullptr);
    root("list")->AddItem(nullptr);
    root("list")->AddItem();
    // NaN is expected to read back as 0.
    root.AddPairNumber(std::string_view("nan"), std::numeric_limits<double>::quiet_NaN());

    // null entries read back as the number 0, so the text is stable from the second writing on.
    OXLD_JsonItem back;
    back.Parse(StringifyText(root));
    const std::string second = StringifyText(back);
    OXLD_JsonItem again;
    again.Parse(second);
    EXPECT_EQ(StringifyText(again), second);
    EXPECT_EQ(back("a.b.c")->Number(), 1.0);
    EXPECT_EQ(back("tricky \"key\"\\")->String(), "line\nfeed\\\tq\"\x01\xC3\xA9\\");
    EXPECT_EQ(back("wrap.n")->Number(), 4.0);
    // The list holds its three parsed entries plus the two added: a null and an empty item.
    EXPECT_EQ(back("list")->Count(), 5);
    EXPECT_EQ((*back("list"))[2]->Type(), OXLD_JsonType::Object);
    EXPECT_EQ((*back("list"))[3]->Type(), OXLD_JsonType::Number);
    EXPECT_EQ(back("empty")->Type(), OXLD_JsonType::Object);
    EXPECT_EQ(back("unset")->String(), "");
    EXPECT_EQ(back("nan")->Number(), 0.0);
}

// Scrambled texts from JSON's own characters: the reader must stay inside them, and whatever it reads
// the writer must turn into text that reads back to a stable tree.
TEST(JsonReader, ScrambledTextsReadAndWriteBack) {
    constexpr std::string_view kAlphabet = "{}[]\":,\\uU0123456789abcdefntrueTFNl.-eE \n\r\t\x01\xC3\xA9";
    // A fixed seed replays the same 3000 texts on every run.
    std::mt19937 random(20261213);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 63, so the empty text is among the cases.
        std::string text(random() % 64, ' ');
        for (char& c : text) c = kAlphabet[random() % kAlphabet.size()];
        const std::vector<char> exact(text.begin(), text.end());  // no terminator after the bytes
        OXLD_JsonItem first;
        // Parse never reports more characters read than the view holds.
        EXPECT_LE(first.Parse(std::string_view(exact.data(), exact.size())), exact.size()) << text;
        OXLD_JsonItem second;
        second.Parse(StringifyText(first));
        const std::string written = StringifyText(second);
        OXLD_JsonItem third;
        third.Parse(written);
        // ASSERT stops at the first unstable text and shows the input that made it.
        ASSERT_EQ(StringifyText(third), written) << "from: " << text;
    }
}

}  // namespace
