#include "BrushWriter.h"

#include <lodepng.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <utility>

#include "FilePaths.h"
#include "Messages.h"
#include "foundation/OX_InputFile.h"

namespace abraxa {
namespace {

constexpr std::string_view kNameKey = "Nm  ";
constexpr std::string_view kNameDesc = "Name";
constexpr std::string_view kObjectType = "Objc";
constexpr std::string_view kDualBrushKey = "dualBrush";
constexpr std::string_view kDualBrushDesc = "Dual Brush";
constexpr std::string_view kTextureObject = "Txtr";
// The object that holds a brush's own tip, and with a sampled tip its identifier.
constexpr std::string_view kTipObject = "Brsh";
// Objects inside a dual brush that belong to the dual brush's own tip.
constexpr std::array<std::string_view, 3> kDualBrushChildren{"Brsh", "countDynamics", "scatterDynamics"};
constexpr std::string_view kControlMark = "ontrol";
constexpr std::string_view kResourcePrefix = "$$$";
constexpr std::string_view kDroppedNameBytes = "\\/*<>?:|'";
constexpr char kFirstNameByte = 32;
constexpr char kLastNameByte = 125;
// Versions up to this one pair settings with tips by index; later ones by tip identifier.
constexpr int kLastIndexedVersion = 5;
constexpr char kLineEnd = '\n';
// The encoder's own code for a file it cannot open, kept for a PNG file that cannot be created.
constexpr unsigned kEncoderCannotOpenFile = 79;

bool IsDualBrushChild(std::string_view m) {
    for (auto child : kDualBrushChildren)
        if (m == child) return true;
    return false;
}

/// The value read as a decimal integer the way the panel's old reader did: leading number or 0.
long long LeadingInteger(const std::string& text) {
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == ERANGE ? (value < 0 ? -1 : LLONG_MAX) : value;
}

std::string SettingValue(const std::string& jsonKey, const std::string& value) {
    if (jsonKey.find(kControlMark, 1) == std::string::npos) return PanelValue(jsonKey, value);
    return std::string(ControlWord(LeadingInteger(value)));
}

void AppendLine(std::string& text, const std::string& key, const std::string& quotedValue, bool last) {
    text += '\t';
    text += JsonString(key);
    text += ": ";
    text += quotedValue;
    if (!last) text += ',';
    text += kLineEnd;
}

// The object that the items after `objectKey` sit in: a dual brush's own tip and dynamics objects stay
// inside the dual brush.
std::string ParentAfterObject(const std::string& parent, const std::string& objectKey) {
    OnceFlags unused;  // an object's key under no parent sets no read-once flag
    std::string m = getDesc(objectKey, "", unused);
    return parent == kDualBrushDesc && IsDualBrushChild(m) ? parent : m;
}

void AppendDescriptorLines(std::string& text, const SettingsList& list) {
    OnceFlags once;
    std::string parent;
    for (const auto& item : list) {
        if (item.type == kObjectType) {
            parent = ParentAfterObject(parent, item.key);
            continue;
        }
        if (parent == kDualBrushDesc) continue;
        std::string m = getDesc(item.key, parent, once);
        if (m.empty() || m == kNameDesc) continue;
        AppendLine(text, m, JsonString(SettingValue(m, item.value)), false);
    }
}

// True when the brush's own tip object names `id`. The dual brush's tip is never the brush's own, though a
// file may hold it first; a computed tip with a sampled dual brush stays computed.
bool OwnTipNames(const SettingsList& list, const std::string& id) {
    std::string parent;
    for (const auto& item : list) {
        if (item.type == kObjectType)
            parent = ParentAfterObject(parent, item.key);
        else if (parent == kTipObject && item.value == id)
            return true;
    }
    return false;
}

const brush* FindTip(const SettingsList& list, size_t index, int version, const std::vector<brush>& tips) {
    if (version <= kLastIndexedVersion) return index < tips.size() ? &tips[index] : nullptr;
    // An empty identifier names no tip.
    for (const auto& tip : tips)
        if (!tip.name.empty() && OwnTipNames(list, tip.name)) return &tip;
    return nullptr;
}

std::string ZeroPadded(int counter) {
    std::string digits = std::to_string(counter);
    return digits.size() < 3 ? std::string(3 - digits.size(), '0') + digits : digits;
}

struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

WholeFileWrite WriteWholeFile(const std::string& path, const void* data, size_t size, const Log& log) {
    std::string cause;
    const WholeFileWrite written = ReplaceWhole(path, data, size, &cause);
    LogWriteFault(log, written, path, cause);
    return written;
}

// The canvas from calloc: a large block comes from fresh pages that are already zero, so its transparent
// margins cost neither a clearing pass nor, while the encoder only reads them, memory of their own.
bool WritePng(const brush& tip, const std::string& path, const Log& log) {
    const int64_t side = CanvasSide(tip.width, tip.height);
    const std::unique_ptr<uint8_t, FreeBytes> canvas(
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(side * side), 4)));
    if (!canvas) throw std::bad_alloc();
    PlaceTipOnCanvas(tip, side, canvas.get());
    std::vector<unsigned char> png;
    const unsigned error =
        lodepng::encode(png, canvas.get(), static_cast<unsigned>(side), static_cast<unsigned>(side));
    if (error == 0) {
        const WholeFileWrite written = WriteWholeFile(path, png.data(), png.size(), log);
        if (written != WholeFileWrite::kCannotCreate) return written == WholeFileWrite::kWritten;
        // As the encoder reports a file it cannot open.
        LogError(log, kMsgPngEncoder, kEncoderCannotOpenFile, lodepng_error_text(kEncoderCannotOpenFile));
        return false;
    }
    LogError(log, kMsgPngEncoder, error, lodepng_error_text(error));
    return false;
}

// The text alone, ending in its closing brace and line end: a terminating 0 byte after it would make the
// file one that standard JSON readers refuse, and the panel's reader stops at the end of the text.
bool WriteJson(const std::string& text, const std::string& path, const Log& log) {
    return WriteWholeFile(path, text.data(), text.size(), log) == WholeFileWrite::kWritten;
}

// A file that cannot be written fails the conversion, yet every other file of the brush file is still
// tried: one unwritable tip loses no settings, of its own brush or a later one.
int WriteBrushes(const std::vector<brush>& tips, const std::vector<SettingsList>& settings, int version,
                 const std::string& base, const std::string& outFolder, const Log& log) {
    std::set<std::string> given;
    bool lost = false;
    for (size_t d = 0; d < settings.size(); ++d) {
        const SettingsList& list = settings[d];
        const std::string name = UniqueName(BrushFileName(list, base), base, given);
        const brush* tip = FindTip(list, d, version, tips);
        if (tip && !WritePng(*tip, outFolder + "/" + name + ".png", log)) lost = true;
        if (list.empty()) continue;
        LogFormat(log, kMsgSaving, static_cast<int>(d + 1), name.c_str());
        if (!WriteJson(BuildSettingsJson(list, tip == nullptr), outFolder + "/" + name + ".json", log))
            lost = true;
    }
    return lost ? kAbrCorrupted : kAbrOk;
}

// The reader's lines, passed on in order as they come, except its last fault while no line follows it:
// when the read fails, that fault is its cause, and the failure's code joins it on its line.
class LastFaultHeld {
  public:
    explicit LastFaultHeld(const Log& log)
        : m_progress(*this, log.out),
          m_faults(*this, log.err),
          m_progressStream(&m_progress),
          m_faultStream(&m_faults) {}
    Log ReaderLog() { return Log(m_progressStream, m_faultStream); }
    /// The fault held, without its line end; empty when none is.
    std::string TakeLast() {
        std::string last = std::exchange(m_held, {});
        if (!last.empty() && last.back() == kLineEnd) last.pop_back();
        return last;
    }
    void PassOn() { m_faults.To() << std::exchange(m_held, {}); }

  private:
    // One of the two streams: a progress line passes through, a fault is held in place of the one before.
    class Pass : public std::streambuf {
      public:
        Pass(LastFaultHeld& owner, std::ostream& to) : m_owner(owner), m_to(to) {}
        std::ostream& To() { return m_to; }

      protected:
        std::streamsize xsputn(const char* text, std::streamsize count) override {
            m_owner.PassOn();
            if (this == &m_owner.m_faults)
                m_owner.m_held = std::string(text, static_cast<size_t>(count));
            else
                m_to.write(text, count);
            return count;
        }
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            const char ch = traits_type::to_char_type(c);
            xsputn(&ch, 1);
            return c;
        }
        int sync() override { return m_to.flush() ? 0 : -1; }

      private:
        LastFaultHeld& m_owner;
        std::ostream& m_to;
    };
    Pass m_progress, m_faults;
    std::ostream m_progressStream, m_faultStream;
    std::string m_held;
};

}  // namespace

std::string getDesc(const std::string& key, const std::string& parent, OnceFlags& once) {
    if (key == kNameKey)
        return parent == kTextureObject || parent == kDualBrushDesc ? std::string() : std::string(kNameDesc);
    if (auto row = FindDescriptorSetting(parent, key)) {
        bool* done = kBrushSettings[*row].done != nullptr ? &(once.*kBrushSettings[*row].done) : nullptr;
        if (done == nullptr || !*done) {
            if (done != nullptr) *done = true;
            return std::string(kBrushSettings[*row].jsonKey);
        }
    }
    if (key == kDualBrushKey) return std::string(kDualBrushDesc);
    return parent.empty() ? key : std::string();
}

std::string strReplace(std::string text, const std::string& search, const std::string& replacement) {
    if (search.empty()) return text;
    for (size_t at = text.find(search); at != std::string::npos;
         at = text.find(search, at + replacement.size()))
        text.replace(at, search.size(), replacement);
    return text;
}

std::string BrushBaseName(const std::string& path) {
    std::string base = path.substr(0, path.size() >= 4 ? path.size() - 4 : 0);
    size_t slash = base.find_last_of("/\\:");
    if (slash != std::string::npos && slash > 0) base = base.substr(slash + 1);
    return LegalizeFilePath(base);
}

std::string CleanBrushName(const std::string& value) {
    std::string clean;
    for (char c : value) {
        if (c < kFirstNameByte || c > kLastNameByte) continue;  // also every byte of a non-ASCII character
        if (kDroppedNameBytes.find(c) != std::string_view::npos) continue;
        clean += c;
    }
    size_t equals = clean.find('=');
    if (clean.starts_with(kResourcePrefix) && equals != std::string::npos && equals > 0)
        clean = clean.substr(equals + 1);
    return clean;
}

std::string BrushFileName(const SettingsList& list, const std::string& base) {
    for (const auto& item : list) {
        if (item.key != kNameKey || item.value.empty() || item.value == " ") continue;
        std::string name = base + "_" + CleanBrushName(item.value);
        return strReplace(strReplace(name, " ", "_"), "__", "_");
    }
    return {};
}

std::string UniqueName(const std::string& name, const std::string& base, std::set<std::string>& given) {
    // Kept lower-cased: names that differ only in case would share one file on a macOS volume.
    auto taken = [&](const std::string& candidate) { return given.contains(Lowered(candidate)); };
    std::string unique = name;
    if (unique.empty()) {
        unique = base + "_000";
        for (int counter = 1; taken(unique); ++counter) unique = base + "_" + ZeroPadded(counter);
    } else {
        for (int counter = 0; taken(unique); ++counter) unique = name + "_" + std::to_string(counter);
    }
    given.insert(Lowered(unique));
    return unique;
}

int64_t CanvasSide(int64_t width, int64_t height) {
    const int64_t m = std::max(width, height);
    return static_cast<int64_t>(std::sqrt(static_cast<double>(2 * m * m)));
}

void PlaceTipOnCanvas(const brush& tip, int64_t side, uint8_t* canvas) {
    const int64_t top = side / 2 - tip.height / 2;
    const int64_t left = side / 2 - tip.width / 2;
    const size_t rowBytes = static_cast<size_t>(tip.width) * 4;
    for (int64_t y = 0; y < tip.height; ++y) {
        const uint8_t* src = tip.pixels.data() + static_cast<size_t>(y) * rowBytes;
        std::copy(src, src + rowBytes, canvas + static_cast<size_t>(((top + y) * side + left) * 4));
    }
}

std::vector<uint8_t> BuildTipCanvas(const brush& tip, int64_t& side) {
    side = CanvasSide(tip.width, tip.height);
    std::vector<uint8_t> canvas(static_cast<size_t>(side * side * 4), 0);
    PlaceTipOnCanvas(tip, side, canvas.data());
    return canvas;
}

std::string BuildSettingsJson(const SettingsList& list, bool parametric) {
    std::string text = "{\n";
    for (const auto& row : kBrushSettings)
        if (row.source == SettingSource::kTipFlag)
            AppendLine(text, std::string(row.jsonKey), parametric ? "1" : "0", false);
    AppendDescriptorLines(text, list);
    const BrushSettingRow* lastFixed = nullptr;
    for (const auto& row : kBrushSettings)
        if (row.source == SettingSource::kFixed) lastFixed = &row;
    for (const auto& row : kBrushSettings)
        if (row.source == SettingSource::kFixed)
            AppendLine(text, std::string(row.jsonKey), JsonString(std::string(row.fixedValue)),
                       &row == lastFixed);
    text += "}\n";
    return text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

int convert_abr_to_png(const std::string& path, const std::string& options, const std::string& outFolder,
                       std::vector<SettingsList>& settings, const Log& log) {
    settings.clear();
    std::vector<brush> tips;
    int version = 0;
    LastFaultHeld held(log);
    const int result = load_abr(path, options, tips, settings, version, held.ReaderLog());
    if (result != kAbrOk) {
        LogError(log, kMsgCauseAndError, held.TakeLast().c_str(), result);
        return result;
    }
    held.PassOn();
    if (settings.empty()) {
        LogError(log, kMsgCauseAndError, FormatText(kMsgNoSettings, path.c_str()).c_str(), result);
        return result;
    }
    try {
        return WriteBrushes(tips, settings, version, BrushBaseName(path), outFolder, log);
    } catch (const std::bad_alloc&) {
        LogError(log, kMsgOutOfMemoryConverting, path.c_str());
        return kAbrCorrupted;
    }
}

}  // namespace abraxa
