/*
 * Parses a brush or tool-preset file held whole in memory into sampled tips and settings lists.
 * load_abr reads the file into bytes, LoadAbrBytes runs one AbrReader over them and catches
 * allocation failure, and Read picks a path from the first int16. Versions 1 and 2 read numbered
 * records, 6 to 12 read the "samp" and "desc" blocks, and a file beginning "8BTP" reads its "tppa"
 * block and then searches for settings. Each path appends to the caller's vectors through the
 * reader's references, and any result but kAbrOk empties both. Faults go to the log's fault
 * stream, tips and a summary to its progress stream.
 */
#include "abraxa.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <string_view>

#include "AbrDescriptor.h"
#include "AbrTip.h"
#include "ByteCursor.h"
#include "Messages.h"
#include "foundation/OX_InputFile.h"

namespace abraxa {
namespace {

constexpr std::string_view kBlockSignature = "8BIM";
constexpr std::string_view kKeySamples = "samp";
constexpr std::string_view kKeyDescriptor = "desc";
constexpr std::string_view kKeyPresetTips = "tppa";
constexpr std::string_view kPresetSignature = "8BTP";
constexpr std::string_view kPresetSettings = "tptp";
constexpr std::string_view kPresetStart = "PbTl";
// Key and type of the one item an old-format tip's settings list holds: its name as text.
constexpr std::string_view kNameKey = "Nm  ";
constexpr std::string_view kTextType = "TEXT";

// Sectioned files hold two int16 versions before their first block, so their blocks start at byte
// 4.
constexpr size_t kSectionsStart = 4;
constexpr size_t kPresetSectionsStart = 12;
// The descriptor's version, name and class follow the key; the items start after them.
constexpr int64_t kDescriptorHeader = 26;
// Old-format record type read as a sampled tip; every other type is logged as unsupported and
// skipped.
constexpr int16_t kSampledTip = 2;
// Preset search limits: Window spans at most 499999 bytes, a match must start at index 499989 or
// below, and files of at least 499990 bytes are searched only in that many bytes before their end.
constexpr size_t kPresetWindow = 499999;
constexpr size_t kPresetWindowBack = 499990;
constexpr size_t kPresetLastIndex = 499989;
// The first item of a preset starts this far from its "PbTl".
constexpr size_t kPresetItemsOffset = 8;

// Brush files have numbered their formats 1 to 12 so far; a small number past them may be a later one.
constexpr int kLargestPlausibleVersion = 99;

bool IsSectionedVersion(int v) {
    return v >= 6 && v <= 12;
}

// False for a span shorter than `text`, so a tag is never compared past the end of the bytes.
bool Matches(std::span<const uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

std::span<const uint8_t> Window(const ByteCursor& file, size_t start) {
    auto bytes = file.From(start);
    return bytes.first(std::min(bytes.size(), kPresetWindow));
}

/// Index of the first `text` in `bytes` at or below `lastIndex`, or npos.
size_t FindIn(std::span<const uint8_t> bytes, std::string_view text, size_t from, size_t lastIndex) {
    // The loop stops at lastIndex or where `text` no longer fits, so a `from` past either returns
    // npos.
    for (size_t i = from; i <= lastIndex && i + text.size() <= bytes.size(); ++i)
        if (Matches(bytes.subspan(i), text)) return i;
    return std::string_view::npos;
}

// Walks the 8BIM blocks from `start`, skipping each by its length, until one has `key`, then
// leaves the cursor on that block's length field so the caller reads the length itself. False at
// the first missing or foreign signature, a missing length or a failed skip.
bool abr_reach_8BIM_section(ByteCursor& file, std::string_view key, size_t start) {
    if (!file.Seek(start)) return false;
    while (true) {
        auto signature = file.Bytes(4);
        auto blockKey = file.Bytes(4);
        if (!signature || !blockKey || !Matches(*signature, kBlockSignature)) return false;
        const size_t lengthField = file.Position();
        auto length = file.I32();
        if (!length) return false;
        if (Matches(*blockKey, key)) return file.Seek(lengthField);
        if (!file.Skip(*length)) return false;
    }
}

// Whether every block from `start` on ends inside the file. A file cut short in a block the reader
// reads only as far as it goes (the descriptor) or skips (the patterns) would otherwise convert as if
// it were whole.
bool BlocksEndInside(ByteCursor file, size_t start) {
    // A start past the end leaves no block to check.
    if (!file.Seek(start)) return true;
    while (file.Left() >= kBlockSignature.size() && Matches(file.From(file.Position()), kBlockSignature)) {
        if (!file.Skip(8)) return false;  // signature and key
        const auto length = file.I32();
        if (!length) return false;
        // A negative length is damage of another kind; the section readers name it.
        if (*length < 0) return true;
        if (!file.Skip(*length)) return false;
    }
    return true;
}

// One reader serves one Read call over one file; m_path is set by Read so that Truncated can name
// the file.
class AbrReader {
  public:
    AbrReader(std::span<const uint8_t> bytes, int tintMode, std::vector<brush>& tips,
              std::vector<SettingsList>& settings, const Log& log)
        : m_file(bytes), m_tintMode(tintMode), m_tips(tips), m_settings(settings), m_log(log) {}

    int Read(const std::string& path, int& version);

  private:
    // Logs `message` as a fault and passes `code` on, so a failing path returns in one statement.
    int Fail(int code, const char* message) {
        LogError(m_log, "%s", message);
        return code;
    }
    int Truncated() {
        // The file's size in bytes is where it ended.
        LogError(m_log, kMsgTruncated, m_path.c_str(), m_file.Size());
        return kAbrCorrupted;
    }
    int ReadOther(int version);
    int ReadOldFormat(int version, int& count);
    int ReadOldRecord(ByteCursor& record, int version, brush& tip);
    int ReadSectioned(int& subVersion, int& count);
    void ReadDescriptor();
    void ReadPresetFile(int& count);
    void ReadPresetTips(int& attempts);
    void ReadPresetSettings(size_t tipsEnd);

    ByteCursor m_file;
    int m_tintMode;
    std::vector<brush>& m_tips;
    std::vector<SettingsList>& m_settings;
    Log m_log;
    std::string m_path;
};

int AbrReader::Read(const std::string& path, int& version) {
    m_path = path;
    // An unreadable first int16 is reported as a truncated file.
    auto first = m_file.I16();
    if (!first) return Truncated();
    version = *first;
    int count = 0;
    int subVersion = 0;
    int result = kAbrOk;
    bool preset = false;
    if (version == 1 || version == 2) {
        result = ReadOldFormat(version, count);
    } else if (IsSectionedVersion(version)) {
        result = ReadSectioned(subVersion, count);
    } else if (Matches(m_file.From(0), kPresetSignature)) {
        preset = true;
        ReadPresetFile(count);
    } else {
        return ReadOther(version);
    }
    if (result != kAbrOk) return result;
    // A path that counted nothing reports its settings lists instead. Old files count the records
    // they claim, skipped ones included, and presets count tips attempted: a version 2 file
    // claiming 3 records, one of an unknown type, reports 3.
    const int reported = count == 0 ? static_cast<int>(m_settings.size()) : count;
    const char* plural = reported == 1 ? "" : "es";
    if (preset)
        LogFormat(m_log, kMsgTplSummary, path.c_str(), reported, plural);
    else
        LogFormat(m_log, kMsgAbrSummary, path.c_str(), version, subVersion, reported, plural);
    return kAbrOk;
}

int AbrReader::ReadOther(int version) {
    int second = 0;
    // The cursor stands at byte 2, so this int16 is the one right after the version.
    const bool photoshopSignature = Matches(m_file.From(0), "8B");
    if (photoshopSignature) second = m_file.I16().value_or(0);
    // A version number no brush file has had, from a file without the maker's signature, is no brush file
    // of a later format but another kind of file: "unsupported ABR format -6884.0" would mislead.
    if (photoshopSignature || (version > 0 && version <= kLargestPlausibleVersion))
        LogError(m_log, kMsgUnsupportedFormat, version, second);
    else
        LogError(m_log, kMsgNotBrushFile, m_path.c_str());
    return kAbrUnsupported;
}

int AbrReader::ReadOldFormat(int version, int& count) {
    auto records = m_file.I16();
    if (!records) return Fail(kAbrCorrupted, kMsgCorrupted);
    // count is the number of records the file claims; the loop ends early only on damage.
    count = *records;
    for (int i = 0; i < count; ++i) {
        auto type = m_file.I16();
        auto size = m_file.I32();
        // The size is checked against the bytes left before the record span is cut, so first()
        // never reaches past the file.
        if (!type || !size || (*size >= 0 && static_cast<uint64_t>(*size) > m_file.Left()))
            return Truncated();
        if (*size < 0) return Fail(kAbrCorrupted, kMsgCorrupted);
        const size_t end = m_file.Position() + static_cast<size_t>(*size);
        // The record gets its own cursor bounded to its size, and the file cursor jumps to the
        // record's end, so a record read short or left unread does not shift the next one.
        ByteCursor record(m_file.From(m_file.Position()).first(static_cast<size_t>(*size)));
        m_file.Seek(end);
        brush tip;
        int result = *type == kSampledTip ? ReadOldRecord(record, version, tip) : kAbrUnsupported;
        if (result == kAbrCorrupted) return Fail(kAbrCorrupted, kMsgCorrupted);
        if (result == kAbrUnsupported) {
            LogError(m_log, "%s", kMsgUnsupportedBrush);
            continue;
        }
        // One settings list per tip, holding only its name, keeps m_settings in step with m_tips.
        m_settings.push_back({BrushParam{std::string(kNameKey), std::string(kTextType), tip.name}});
        m_tips.push_back(std::move(tip));
    }
    return kAbrOk;
}

int AbrReader::ReadOldRecord(ByteCursor& record, int version, brush& tip) {
    if (!record.Skip(4 + 2)) return kAbrCorrupted;  // misc, spacing
    if (version == 2) {
        auto units = record.I32();
        if (!units) return kAbrCorrupted;
        if (*units > 0) {
            // Widened to int64 before doubling, so a unit count near the int32 maximum does not
            // overflow.
            auto name = record.Bytes(int64_t{*units} * 2);
            if (!name) return kAbrCorrupted;
            // Every byte that is not 0, high byte first: the name as the original tools wrote it.
            for (uint8_t b : *name)
                if (b != 0) tip.name += static_cast<char>(b);
        }
    }
    if (!record.Skip(1 + 8)) return kAbrCorrupted;  // antialiasing, short bounds
    TipHeader header;
    if (!ReadTipHeader(record, header)) return kAbrCorrupted;
    // Too tall a tip is unsupported, not corrupted, so only this record is skipped and reading
    // goes on.
    if (header.Height() > kMaxTipSide) return kAbrUnsupported;
    return ReadTipSamples(record, header, m_tintMode, tip);
}

int AbrReader::ReadSectioned(int& subVersion, int& count) {
    auto sub = m_file.I16();
    if (!sub) return Truncated();
    subVersion = *sub;
    // No "samp" block among the leading 8BIM blocks means a layout this reader does not know.
    if (!abr_reach_8BIM_section(m_file, kKeySamples, kSectionsStart))
        return Fail(kAbrUnsupported, kMsgUnsupportedFile);
    // abr_reach_8BIM_section read this length before seeking back to it, so the I32 is there; end
    // is the byte after the samples block.
    const int64_t end = int64_t{*m_file.I32()} + static_cast<int64_t>(m_file.Position());
    // number counts every record, unsupported ones too, so the progress lines number tips in file
    // order.
    for (int number = 1; static_cast<int64_t>(m_file.Position()) < end; ++number) {
        brush tip;
        int result = load_brush_v6v10(m_file, *sub, m_tintMode, tip, false);
        // A section that claims more bytes than the file has was cut short.
        if (result == kAbrCorrupted)
            return end > static_cast<int64_t>(m_file.Size()) ? Truncated()
                                                             : Fail(kAbrCorrupted, kMsgCorrupted);
        // Any other failure costs only this tip.
        if (result != kAbrOk) {
            LogError(m_log, "%s", kMsgUnsupportedBrush);
            continue;
        }
        LogFormat(m_log, kMsgSectionedTip, number, tip.width, tip.height, tip.name.c_str());
        m_tips.push_back(std::move(tip));
    }
    // Settings are read after the tips; then every block from byte 4 on must end inside the file.
    ReadDescriptor();
    if (!BlocksEndInside(m_file, kSectionsStart)) return Truncated();
    // The descriptor, or ReadDescriptor's resize when there is none, supplies the settings lists
    // counted here.
    count = static_cast<int>(m_settings.size());
    return kAbrOk;
}

void AbrReader::ReadDescriptor() {
    if (!abr_reach_8BIM_section(m_file, kKeyDescriptor, kSectionsStart)) {
        // Without a descriptor each tip still gets one empty settings list.
        m_settings.resize(m_tips.size());
        return;
    }
    // A descriptor too short for its header leaves the cursor at the end, so ReadSettingsLists
    // finds nothing to read.
    if (!m_file.Skip(kDescriptorHeader)) m_file.Seek(m_file.Size());
    ReadSettingsLists(m_file, m_settings);
}

void AbrReader::ReadPresetFile(int& count) {
    // A preset without a "tppa" block yields no tips and no settings, and Read still returns
    // kAbrOk.
    if (!abr_reach_8BIM_section(m_file, kKeyPresetTips, kPresetSectionsStart)) return;
    ReadPresetTips(count);
    // Settings are searched for from where the tips block ended.
    ReadPresetSettings(m_file.Position());
}

void AbrReader::ReadPresetTips(int& attempts) {
    // As in ReadSectioned, the length was read by the block search before it sought back. attempts
    // counts records tried, failed ones too, and becomes the summary's count.
    const int64_t end = int64_t{*m_file.I32()} + static_cast<int64_t>(m_file.Position());
    while (static_cast<int64_t>(m_file.Position()) < end) {
        const size_t before = m_file.Position();
        brush tip;
        ++attempts;
        if (load_brush_v6v10(m_file, 0, m_tintMode, tip, true) == kAbrOk) {
            LogFormat(m_log, kMsgPresetTip, tip.width, tip.height, tip.name.c_str());
            m_tips.push_back(std::move(tip));
        } else {
            LogError(m_log, "%s", kMsgUnsupportedBrush);
        }
        // At the end of the file a record cannot even give its length; stop instead of trying again.
        if (m_file.Position() == before) break;
    }
}

void AbrReader::ReadPresetSettings(size_t tipsEnd) {
    const size_t size = m_file.Size();
    // Files of 499990 bytes or more are searched only in their last 499990 bytes, smaller ones
    // from the end of the tips: a 600000-byte file is searched from byte 100010.
    const size_t start = size >= kPresetWindowBack ? size - kPresetWindowBack : tipsEnd;
    const size_t settingsAt = FindIn(Window(m_file, start), kPresetSettings, 0, kPresetLastIndex);
    if (settingsAt == std::string_view::npos) return;
    const size_t settingsStart = start + settingsAt;
    auto window = Window(m_file, settingsStart);
    // Each preset's items end where the next "PbTl" starts: read from every start to the end of the file,
    // a file packed with starts costs time and memory that grow with the square of its size.
    size_t at = FindIn(window, kPresetStart, 0, kPresetWindowBack - 1);
    while (at != std::string_view::npos) {
        const size_t next = FindIn(window, kPresetStart, at + 1, kPresetWindowBack - 1);
        // Items begin 8 bytes after a "PbTl" and run to the next one, or for the last one to the
        // end of the file, past the window: starts at 100 and 400 give items from 108 to 400.
        const size_t itemsAt = settingsStart + at + kPresetItemsOffset;
        const size_t itemsEnd = next == std::string_view::npos ? size : settingsStart + next;
        // Two starts closer than 8 bytes give an empty cursor rather than a reversed span.
        ByteCursor items(itemsAt < itemsEnd ? m_file.From(itemsAt).first(itemsEnd - itemsAt)
                                            : std::span<const uint8_t>());
        ReadSettingsLists(items, m_settings);
        at = next;
    }
}

}  // namespace

int TintModeFromOptions(const std::string& options) {
    // Checked in this order, "-ji" gives 2 while "-ij" gives 1, since "-ij" contains "-i" but not
    // "-j".
    if (options.find("-j") != std::string::npos) return 2;
    if (options.find("-i") != std::string::npos) return 1;
    return 0;
}

int LoadAbrBytes(std::span<const uint8_t> bytes, const std::string& path, const std::string& options,
                 std::vector<brush>& tips, std::vector<SettingsList>& settings, int& version,
                 const Log& log) {
    // Cleared first, so the outputs hold only this file's results.
    tips.clear();
    settings.clear();
    // Stays kAbrCorrupted when allocation fails inside the reader.
    int result = kAbrCorrupted;
    try {
        result = AbrReader(bytes, TintModeFromOptions(options), tips, settings, log).Read(path, version);
    } catch (const std::bad_alloc&) {
        LogError(log, "%s", kMsgOutOfMemory);
    }
    if (result != kAbrOk) {
        // Swapped with empty vectors to give their memory back, on every result but kAbrOk.
        std::vector<brush>().swap(tips);
        std::vector<SettingsList>().swap(settings);
    }
    return result;
}

int load_abr(const std::string& path, const std::string& options, std::vector<brush>& tips,
             std::vector<SettingsList>& settings, int& version, const Log& log) {
    OX_InputFile file(path, kMaxBrushFileBytes, "brush file");
    if (!file.IsOpen()) {
        LogError(log, kMsgCannotOpenFile, path.c_str());
        return kAbrCannotOpen;
    }
    LogFormat(log, kMsgOpening, path.c_str());
    std::vector<uint8_t> bytes;
    try {
        // A file that opened but could not be read whole is reported as not opened.
        if (!file.ReadRest(bytes)) {
            LogError(log, kMsgCannotOpenFile, path.c_str());
            return kAbrCannotOpen;
        }
    } catch (const std::bad_alloc&) {
        LogError(log, "%s", kMsgOutOfMemory);
        // Reported as corrupted, the same as an allocation failure inside the reader; `version`
        // keeps its old value.
        return kAbrCorrupted;
    }
    return LoadAbrBytes(bytes, path, options, tips, settings, version, log);
}

}  // namespace abraxa
