// Reading a scenario: every field is checked where it is read, and the first fault ends the read with
// its field's name. The JSON reader refuses what is not JSON; the checks here refuse unknown keys and
// wrong kinds.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "ContactSheet.h"
#include "Fnv1a.h"
#include "PanelReply.h"
#include "Scenario.h"
#include "ScenarioFields.h"
#include "ScenarioJson.h"
#include "ScenarioStrokeParse.h"
#include "aehost/ImageSequence.h"
#include "foundation/OX_InputFile.h"

namespace aehost {

namespace {

constexpr char kErrorPrefix[] = "scenario: ";
// Bounds FrameCount in ReadComposition. The duration and rate ranges alone would allow 86400 ×
// 1000 frames, so this is the limit that binds.
constexpr int kMaxFrames = 100000;
constexpr int kMaxColumns = 256;
constexpr int kMaxThumbnailWidth = 4096;
constexpr std::size_t kMaxPanelReplyBytes = 64 * 1024;
// Removed from the front of the text in ParseScenario, before parsing and before the digest is
// taken.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// A file the scenario names, checked (a regular file, not larger than `limit`) before the run starts.
std::string ExistingFile(const Json& item, const std::string& field, const std::string& folder,
                         uint64_t limit = UINT64_MAX) {
    // The path is the scenario's folder joined with the given string and lexically normalised:
    // "../a.png" from folder "/s/x" becomes "/s/a.png". Any problem InputFileProblem reports fails
    // the field, with the path that was checked.
    RequireKind(item, JsonType::String, field);
    if (item.String().empty()) FailScenario(field, "empty path");
    const std::string path =
        (std::filesystem::path(folder) / std::string(item.String())).lexically_normal().string();
    if (const std::string problem = InputFileProblem(path, limit, "file"); !problem.empty())
        FailScenario(field, problem + ": " + path);
    return path;
}

// A footage file, or an image sequence ("uv_####.exr") with at least one frame.
std::string ExistingFootage(const Json& item, const std::string& field, const std::string& folder) {
    // A name that ImageSequence::Parse does not take as a sequence is checked as a plain file,
    // which also refuses an empty string. A sequence only has to have found at least one frame.
    RequireKind(item, JsonType::String, field);
    const std::string path =
        (std::filesystem::path(folder) / std::string(item.String())).lexically_normal().string();
    const std::optional<ImageSequence> sequence = ImageSequence::Parse(path);
    if (!sequence) return ExistingFile(item, field, folder);
    if (sequence->frames.empty()) FailScenario(field, "no frame of the image sequence was found: " + path);
    return path;
}

// Where the value of the reply's first `"key":` member stands in `text`: the span of its string literal,
// quotes included; npos when the key is not followed by a string.
std::pair<std::size_t, std::size_t> StringValueSpan(const std::string& text, std::string_view key) {
    // Finds the quoted key, skips blanks to a colon, then skips blanks to the value's opening
    // quote. Inside the literal a backslash skips the next character, so an escaped quote does not
    // end it. For {"filename": "a\"b"} the span starts at the value's first quote and has length
    // 6, both quotes included. A match with no colon after it is passed over and the search goes
    // on. A match whose value is not a string ends the search with npos.
    std::string quotedKey(1, '"');
    quotedKey.append(key).push_back('"');
    const auto skipBlanks = [&](std::size_t at) { return text.find_first_not_of(" \t\r\n", at); };
    for (std::size_t at = text.find(quotedKey); at != std::string::npos; at = text.find(quotedKey, at + 1)) {
        std::size_t colon = skipBlanks(at + quotedKey.size());
        if (colon == std::string::npos || text[colon] != ':') continue;
        const std::size_t open = skipBlanks(colon + 1);
        if (open == std::string::npos || text[open] != '"') return {std::string::npos, 0};
        std::size_t close = open + 1;
        while (close < text.size() && text[close] != '"') close += text[close] == '\\' ? 2 : 1;
        return {open, close + 1 - open};
    }
    return {std::string::npos, 0};
}

// A real panel names its brush file in full. A reply file that names it relative to its own folder gets
// it in full here, so the tip it names does not depend on the folder the host was started from.
std::string WithBrushFileInFull(std::string text, const Json& reply, const std::string& replyPath) {
    // Only a non-empty, relative string member is rewritten, and it is replaced in place at its
    // span rather than by writing the reply out again, so the rest of the palette's answer stays
    // byte for byte. Every other case returns the text unchanged, including a failure to make the
    // reply's path absolute.
    const Json* file = Member(reply, tavrin::kPanelKeyFilename);
    if (file == nullptr || file->Type() != JsonType::String || file->String().empty()) return text;
    const std::filesystem::path named{std::string(file->String())};
    if (!named.is_relative()) return text;
    const auto [at, length] = StringValueSpan(text, tavrin::kPanelKeyFilename);
    if (at == std::string::npos) return text;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(replyPath, error).parent_path();
    if (error) return text;
    // ScriptString's result takes the place of the whole literal, quotes included; generic_string
    // joins with forward slashes, so a reply in "/r" naming "tips/a.png" gets "/r/tips/a.png".
    return text.replace(at, length, ScriptString((folder / named).lexically_normal().generic_string()));
}

// A stroke's "panel_reply": the brush palette's answer, a file holding one JSON object.
std::string ReadPanelReply(const Json& item, const std::string& field, const std::string& folder) {
    // The 64 KiB bound applies both to the file check and to the read.
    const std::string path = ExistingFile(item, field, folder, kMaxPanelReplyBytes);
    std::string text, error;
    if (!ReadInputText(path, kMaxPanelReplyBytes, "file", text, error))
        FailScenario(field, error + ": " + path);
    Json reply;
    try {
        // The parsed object is used only for checks and to find the brush file; the stroke keeps
        // the text.
        reply = hostjson::ParseJson(text);
    } catch (const hostjson::FieldError& error) {
        FailScenario(field, std::string("not JSON: ") + error.what());
    }
    if (reply.Type() != JsonType::Object) FailScenario(field, "must hold a JSON object");
    return WithBrushFileInFull(std::move(text), reply, path);
}

// Stroke i is paired with item i of the root's "strokes" list by index. Without a list, every
// stroke's reply is left as it was.
void ReadPanelReplies(const Json& root, const std::string& folder, std::vector<ScenarioStroke>& strokes) {
    const Json* list = Member(root, "strokes");
    for (std::size_t i = 0; list != nullptr && i < strokes.size(); ++i) {
        if (const Json* reply = Member(*(*list)[int(i)], "panel_reply"))
            strokes[i].panelReply = ReadPanelReply(*reply, Join(strokes[i].field, "panel_reply"), folder);
    }
}

ScenarioComposition ReadComposition(const Json& root) {
    const std::string field = "composition";
    const Json& item = Required(root, field, "");
    RequireKind(item, JsonType::Object, field);
    OnlyKeys(item, field, kCompositionFields);
    ScenarioComposition c;
    // The composition is read first, because its frame count bounds every keyframe, time and frame
    // that is read after it.
    c.width = IntegerIn(Required(item, "width", field), Join(field, "width"), 1, kMaxSide);
    c.height = IntegerIn(Required(item, "height", field), Join(field, "height"), 1, kMaxSide);
    c.frameRate = NumberIn(Required(item, "frame_rate", field), Join(field, "frame_rate"), 1, 1000);
    c.duration = NumberIn(Required(item, "duration", field), Join(field, "duration"), 0, 86400);
    // A duration of 0 is within its range but gives 0 frames, so it fails here.
    if (c.FrameCount() < 1 || c.FrameCount() > kMaxFrames)
        FailScenario(Join(field, "duration"), "holds " + std::to_string(c.FrameCount()) +
                                                  " frames; a scenario holds 1 to " +
                                                  std::to_string(kMaxFrames));
    if (const Json* depth = Member(item, "depth")) {
        // Read as an integer from 8 to 32 and then narrowed, so a depth of 24 fails with the
        // second message. A missing "depth" keeps the default.
        c.depth = IntegerIn(*depth, Join(field, "depth"), 8, 32);
        if (c.depth != 8 && c.depth != 16 && c.depth != 32)
            FailScenario(Join(field, "depth"), "must be 8, 16 or 32");
    }
    return c;
}

// Exactly one of "frame" and "time" must be given. A time is floored to a frame after 1e-9 is
// added, so a product that falls a hair under a whole frame still counts as that frame; at 24
// frames a second, time 1.5 gives frame 36. A time at the duration itself lands on the frame
// count: 2 s of a 2 s composition at 24 gives frame 48 of 0..47, which is refused.
int KeyframeFrame(const Json& item, const std::string& field, const ScenarioComposition& comp) {
    const Json* frame = Member(item, "frame");
    const Json* time = Member(item, "time");
    if (frame == nullptr && time == nullptr) FailScenario(field, "needs one of \"frame\" and \"time\"");
    if (frame != nullptr && time != nullptr)
        FailScenario(field, "gives both \"frame\" and \"time\": give one of them");
    if (frame != nullptr) return IntegerIn(*frame, Join(field, "frame"), 0, comp.FrameCount() - 1);
    const double seconds = NumberIn(*time, Join(field, "time"), 0, comp.duration);
    const int f = int(std::floor(seconds * comp.frameRate + 1e-9));
    if (f >= comp.FrameCount()) FailScenario(Join(field, "time"), "lies after the last frame");
    return f;
}

// A missing key gives no keyframes. Each item must be an object with only keyframe keys, a frame
// and an existing "file". Each new frame is compared with all the items kept so far, so a second
// item on the same frame fails at that item.
std::vector<ScenarioKeyframe> ReadKeyframes(const Json& effect, std::string_view key,
                                            const std::string& field, const ScenarioComposition& comp,
                                            const std::string& folder) {
    std::vector<ScenarioKeyframe> keys;
    const Json* list = Member(effect, key);
    if (list == nullptr) return keys;
    const std::string listField = Join(field, key);
    RequireKind(*list, JsonType::Array, listField);
    for (int i = 0; i < list->Count(); ++i) {
        const Json& item = *(*list)[i];
        const std::string itemField = Indexed(listField, i);
        RequireKind(item, JsonType::Object, itemField);
        OnlyKeys(item, itemField, kKeyframeFields);
        ScenarioKeyframe k{itemField, KeyframeFrame(item, itemField, comp), ""};
        k.file = ExistingFile(Required(item, "file", itemField), Join(itemField, "file"), folder);
        for (const ScenarioKeyframe& other : keys)
            if (other.frame == k.frame)
                FailScenario(itemField, "a second keyframe at frame " + std::to_string(k.frame));
        keys.push_back(k);
    }
    return keys;
}

// A missing "params" gives no values; the checks of the values themselves are in ReadParamValues.
std::vector<ScenarioParam> ReadParams(const Json& effect, const std::string& field) {
    const Json* object = Member(effect, "params");
    if (object == nullptr) return {};
    return ReadParamValues(*object, Join(field, "params"));
}

ScenarioEffect ReadEffect(const Json& item, const std::string& field, const ScenarioComposition& comp,
                          const std::string& folder) {
    RequireKind(item, JsonType::Object, field);
    OnlyKeys(item, field, kEffectFields);
    ScenarioEffect e;
    e.field = field;
    e.params = ReadParams(item, field);
    e.paintKeyframes = ReadKeyframes(item, "paint_keyframes", field, comp, folder);
    // Each keyframe list is optional.
    e.fillKeyframes = ReadKeyframes(item, "fill_keyframes", field, comp, folder);
    // Glimmet paint is one for all times: a file, or the paint laid at the keyframes' frames.
    e.glimmetFiles = ReadKeyframes(item, "glimmet_keyframes", field, comp, folder);
    // A "glimmet_file" goes into the same list as the glimmet keyframes, as one entry at frame 0
    // that carries the file's own field, so the code that reads the list sees one form either way.
    // Giving both fails.
    if (const Json* file = Member(item, "glimmet_file")) {
        if (!e.glimmetFiles.empty())
            FailScenario(Join(field, "glimmet_file"), "and \"glimmet_keyframes\" both name glimmet paint");
        e.glimmetFiles.push_back(ScenarioKeyframe{Join(field, "glimmet_file"), 0,
                                                  ExistingFile(*file, Join(field, "glimmet_file"), folder)});
    }
    return e;
}

// Exactly two integers, each within plus or minus kMaxSide.
std::pair<int, int> ReadPosition(const Json& item, const std::string& field) {
    RequireKind(item, JsonType::Array, field);
    if (item.Count() != 2) FailScenario(field, "must hold two numbers, x and y");
    return {IntegerIn(*item[0], Indexed(field, 0), -kMaxSide, kMaxSide),
            IntegerIn(*item[1], Indexed(field, 1), -kMaxSide, kMaxSide)};
}

// Only "footage" is required. When "position", "visible", "start_frame" or "effect" is left out,
// the ScenarioLayer default stays. "visible" goes through IntegerIn as 0 or 1.
ScenarioLayer ReadLayer(const Json& item, const std::string& field, const ScenarioComposition& comp,
                        const std::string& folder) {
    RequireKind(item, JsonType::Object, field);
    OnlyKeys(item, field, kLayerFields);
    ScenarioLayer layer;
    layer.field = field;
    layer.footage = ExistingFootage(Required(item, "footage", field), Join(field, "footage"), folder);
    if (const Json* position = Member(item, "position"))
        layer.position = ReadPosition(*position, Join(field, "position"));
    if (const Json* visible = Member(item, "visible"))
        layer.visible = IntegerIn(*visible, Join(field, "visible"), 0, 1);
    if (const Json* start = Member(item, "start_frame"))
        layer.startFrame = IntegerIn(*start, Join(field, "start_frame"), -kMaxStartFrame, kMaxStartFrame);
    if (const Json* effect = Member(item, "effect"))
        layer.effect = ReadEffect(*effect, Join(field, "effect"), comp, folder);
    return layer;
}

std::vector<ScenarioLayer> ReadLayers(const Json& root, const ScenarioComposition& comp,
                                      const std::string& folder) {
    // Layers are read in list order, and at least one is needed.
    const Json& list = Required(root, "layers", "");
    RequireKind(list, JsonType::Array, "layers");
    if (list.Count() == 0) FailScenario("layers", "no layer to render");
    std::vector<ScenarioLayer> layers;
    for (int i = 0; i < list.Count(); ++i)
        layers.push_back(ReadLayer(*list[i], Indexed("layers", i), comp, folder));
    // A param's "layer" index is checked only after all layers are read, because it may name a
    // layer listed after its own. An index equal to the layer count fails.
    for (const ScenarioLayer& layer : layers)
        for (const ScenarioParam& param : layer.effect ? layer.effect->params : std::vector<ScenarioParam>{})
            if (param.layer && *param.layer >= layers.size())
                FailScenario(Join(param.field, "layer"), "no layer at index " + std::to_string(*param.layer));
    return layers;
}

std::vector<int> ReadFrames(const Json& root, const ScenarioComposition& comp) {
    std::vector<int> frames;
    const Json* list = Member(root, "frames");
    // Without "frames", every frame 0 to FrameCount()-1 is rendered. A given list must not be
    // empty, and each entry must lie in that range; repeats and order are kept as given.
    if (list == nullptr) {
        for (int f = 0; f < comp.FrameCount(); ++f) frames.push_back(f);
        return frames;
    }
    RequireKind(*list, JsonType::Array, "frames");
    if (list->Count() == 0) FailScenario("frames", "no frame to render");
    for (int i = 0; i < list->Count(); ++i)
        frames.push_back(IntegerIn(*(*list)[i], Indexed("frames", i), 0, comp.FrameCount() - 1));
    return frames;
}

ScenarioSheet ReadSheet(const Json& root) {
    ScenarioSheet sheet;
    const Json* item = Member(root, "contact_sheet");
    // Without "contact_sheet", ScenarioSheet's defaults stay. Each member given replaces its
    // default, within its bound.
    if (item == nullptr) return sheet;
    const std::string field = "contact_sheet";
    RequireKind(*item, JsonType::Object, field);
    OnlyKeys(*item, field, kContactSheetFields);
    if (const Json* c = Member(*item, "columns"))
        sheet.columns = IntegerIn(*c, Join(field, "columns"), 1, kMaxColumns);
    if (const Json* w = Member(*item, "thumbnail_width"))
        sheet.thumbnailWidth = IntegerIn(*w, Join(field, "thumbnail_width"), 1, kMaxThumbnailWidth);
    return sheet;
}

// A sheet too large to draw would fail the run only after every frame was rendered; the default layout
// meets that limit too, with many frames or a tall composition.
void CheckSheetFits(const Scenario& s) {
    // LayoutSheetOf works from the frames and sheet options already read, so this check runs last
    // in ReadScenarioText.
    const SheetLayout layout = LayoutSheetOf(s);
    if (layout.Fits()) return;
    FailScenario("contact_sheet", "the sheet of " + std::to_string(s.frames.size()) + " frames would be " +
                                      std::to_string(layout.WideWidth()) + " x " +
                                      std::to_string(layout.WideHeight()) + " pixels, more than " +
                                      std::to_string(kMaxSheetSide) +
                                      " a side: give a smaller \"thumbnail_width\" or other \"columns\"");
}

}  // namespace

void FailScenario(const std::string& field, const std::string& problem) {
    // Every scenario fault ends here, as a ScenarioError of "scenario: ", the field, ": " and the
    // problem.
    throw ScenarioError(kErrorPrefix + field + ": " + problem);
}

int ScenarioComposition::FrameCount() const {
    // Rounded up, so a partial last frame counts: 1.5 s at 25 frames a second gives 37.5, and so
    // 38 frames. The 1e-9 keeps floating-point noise from adding a frame: 0.1 s at 30 gives
    // 3.0000000000000004, which ceil alone would make 4, but with the subtraction it is 3.
    return int(std::ceil(duration * frameRate - 1e-9));
}

bool Scenario::UsesEffect() const {
    for (const ScenarioLayer& layer : layers)
        if (layer.effect) return true;
    return false;
}

namespace {

// The root must be an object with only root keys. The order matters: layers come before strokes,
// which take the scenario read so far; panel replies come after strokes, which they match by
// index; frames and sheet come before the sheet's size check.
Scenario ReadScenarioText(std::string_view text, const std::string& folder) {
    const Json root = hostjson::ParseJson(text);
    if (root.Type() != JsonType::Object) FailScenario("root", "must be a JSON object");
    OnlyKeys(root, "", kRootFields);
    Scenario s;
    s.composition = ReadComposition(root);
    s.layers = ReadLayers(root, s.composition, folder);
    s.strokes = ReadStrokes(root, s);
    ReadPanelReplies(root, folder, s.strokes);
    s.steps = ReadSteps(root);
    s.frames = ReadFrames(root, s.composition);
    s.sheet = ReadSheet(root);
    CheckSheetFits(s);
    return s;
}

}  // namespace

// The shared field checks name a faulty field by their own error; here it becomes the scenario's.
Scenario ParseScenario(std::string_view text, const std::string& folder) {
    // Editors on Windows save UTF-8 with a byte-order mark; JSON lets a reader ignore it. Without it the
    // text is the same scenario.
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    // A FieldError from the JSON parser or a shared check becomes a ScenarioError naming its
    // field. The digest is taken only after a full read, over the text without its byte-order
    // mark.
    try {
        Scenario scenario = ReadScenarioText(text, folder);
        // The folder, its terminating NUL as the separator, then the text: one text read from another
        // folder takes other footage and paint files.
        scenario.digest = Fnv1a(text, Fnv1a(std::string_view(folder.c_str(), folder.size() + 1)));
        return scenario;
    } catch (const hostjson::FieldError& error) {
        // FailScenario always throws, so control never reaches the end of the function.
        FailScenario(error.Field(), error.Problem());
    }
}

// A file that cannot be read, or one over kTextInputLimit, fails with its path where a field would
// stand. Names in the scenario resolve against the scenario file's absolute folder, not the
// working folder.
Scenario ReadScenario(const std::string& path) {
    std::string text, error;
    if (!ReadInputText(path, kTextInputLimit, "scenario file", text, error))
        throw ScenarioError(kErrorPrefix + path + ": " + error);
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    return ParseScenario(text, folder.string());
}

}  // namespace aehost
