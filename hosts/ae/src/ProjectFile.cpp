/*
 * Saves the project, together with every instance of one effect, as a line-based text file, and
 * opens such a file again. The first line is a magic string. Next come item, rate, comp and layer
 * lines, then parent and footage lines, then effect, param, name, flags, key and seq lines for
 * each instance. Byte data is written as lowercase hex, with "-" for none. Reading first parses
 * the whole file into Stored records with syntax checks. It then builds items and layers, attaches
 * folders and footage, and re-adds each instance with its values, keyframes and sequence data.
 * Effect-private data passes through the effect's own flatten and unflatten calls.
 */
#include "aehost/ProjectFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>
#include <vector>

#include "aehost/EffectLifecycle.h"
#include "foundation/OX_InputFile.h"

namespace aehost {

namespace {

/// Longest stored value accepted when reading (a damaged length cannot make us allocate more).
constexpr std::size_t kMaxStoredBytes = std::size_t{64} << 20;
// Keeps every byte field a single non-blank word, so a >> extraction always reads it, even when it
// is empty.
constexpr const char* kNoBytes = "-";

// Two digits per byte, high nibble first: {0x1f, 0x00} becomes "1f00".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    if (bytes.empty()) return kNoBytes;
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only lowercase is accepted, which matches what Hex writes; an uppercase digit fails the
    // whole field.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool FromHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (text == kNoBytes) return true;
    // Odd lengths and oversized fields are rejected before any byte is stored.
    if (text.size() % 2 != 0 || text.size() / 2 > kMaxStoredBytes) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::vector<std::uint8_t> HandleCopy(AeHost& host, PF_Handle handle) {
    const PF_HandleCallbacks& h = host.Utils()->handles;
    auto* data = static_cast<std::uint8_t*>(h.host_lock_handle(handle));
    // Copies the handle's full size while it is locked. The handle itself stays with the caller.
    std::vector<std::uint8_t> bytes(data, data + h.host_get_handle_size(handle));
    h.host_unlock_handle(handle);
    return bytes;
}

PF_Err FlatSequenceData(AeHost& host, EffectModule& effect, EffectInstance& instance,
                        std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // No sequence data at all writes as "-". On reopening, the instance then gets a fresh
    // SEQUENCE_SETUP.
    if (instance.sequenceData == nullptr) return PF_Err_NONE;
    EffectCall call;
    if (PF_Err err = host.Call(effect, PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, call, &instance)) return err;
    if (call.out.sequence_data == nullptr) return PF_Err_NONE;
    // The effect hands over a new flattened handle. It is copied and then disposed of here,
    // separate from the instance's live sequence data.
    bytes = HandleCopy(host, call.out.sequence_data);
    host.Utils()->handles.host_dispose_handle(call.out.sequence_data);
    return PF_Err_NONE;
}

std::vector<std::uint8_t> TextBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A renamed stream, its flags and its keyframes (arbitrary values flattened by the effect).
PF_Err WriteStreamExtras(AeHost& host, EffectModule& effect, std::size_t index, const ParamStream& stream,
                         std::ostream& out) {
    // The name is written only when it differs from the definition's name. Hex encoding keeps
    // spaces and any other bytes intact on one line.
    if (stream.name != stream.def.name) out << "name " << index << " " << Hex(TextBytes(stream.name)) << "\n";
    if (stream.flags != 0) out << "flags " << index << " " << stream.flags << "\n";
    for (const Keyframe& key : stream.keyframes) {
        std::vector<std::uint8_t> flat;
        if (key.arb != nullptr) {
            if (PF_Err err = ArbFlatten(host, effect, stream.def, key.arb, flat)) return err;
        }
        // A key without arbitrary data writes "-" as its last field.
        out << "key " << index << " " << key.time.value << " " << key.time.scale << " " << key.value << " "
            << key.inInterp << " " << key.outInterp << " " << Hex(flat) << "\n";
    }
    return PF_Err_NONE;
}

PF_Err WriteInstance(AeHost& host, EffectModule& effect, EffectInstance& instance, std::ostream& out) {
    // Holds the layer's id; reading looks the layer up by this id.
    out << "effect " << instance.layer->id << "\n";
    // Starts at 1, skipping slot 0, which stands for the input layer.
    for (std::size_t i = 1; i < instance.params.size(); ++i) {
        const ParamStream& stream = instance.params[i];
        std::vector<std::uint8_t> flat;
        // Only arbitrary-data parameters that hold a value get flattened bytes. Every other
        // parameter writes "-" and is restored from its value alone.
        if (stream.def.param_type == PF_Param_ARBITRARY_DATA && stream.def.u.arb_d.value != nullptr) {
            if (PF_Err err = ArbFlatten(host, effect, stream.def, stream.def.u.arb_d.value, flat)) return err;
        }
        // The param line must come before its name, flags and key lines, because reading attaches
        // those lines to the last param with the same index.
        out << "param " << i << " " << stream.value << " " << Hex(flat) << "\n";
        if (PF_Err err = WriteStreamExtras(host, effect, i, stream, out)) return err;
    }
    std::vector<std::uint8_t> sequence;
    if (PF_Err err = FlatSequenceData(host, effect, instance, sequence)) return err;
    out << "seq " << Hex(sequence) << "\n";
    return PF_Err_NONE;
}

// Every digit a double needs to be read back as itself (29.97 stays 29.97).
std::string ExactText(double value) {
    std::ostringstream text;
    // max_digits10 is 17 for a double, enough to read back the same value.
    text << std::setprecision(std::numeric_limits<double>::max_digits10) << value;
    return text.str();
}

void WriteItems(const Project& project, std::ostream& out) {
    for (const auto& item : project.Items()) {
        // The name comes last because it may hold spaces; reading takes the rest of the line as
        // the name.
        out << "item " << item->id << " " << item->type << " " << item->name << "\n";
        // Written only when positive. Reading accepts a rate above 0 and up to 1000.
        if (item->frameRate > 0) out << "rate " << item->id << " " << ExactText(item->frameRate) << "\n";
        if (!item->comp) continue;
        const Comp& comp = *item->comp;
        out << "comp " << item->id << " " << comp.width << " " << comp.height << " "
            << ExactText(comp.frameRate) << "\n";
        // Bottom layer first: reading adds each new layer on top.
        for (auto layer = comp.layers.rbegin(); layer != comp.layers.rend(); ++layer) {
            // A source of 0 marks no source. Reading gives a layer no source when no built item
            // has the stored id.
            out << "layer " << item->id << " " << (*layer)->id << " "
                << ((*layer)->source != nullptr ? (*layer)->source->id : 0) << " " << (*layer)->objectType
                << " " << ((*layer)->adjustment ? 1 : 0) << "\n";
        }
    }
}

std::vector<std::uint8_t> BytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Folders of items, and footage read from files with its import module's flat options.
PF_Err WriteFootage(AeHost& host, std::ostream& out) {
    for (const auto& item : host.GetProject().Items()) {
        // Written after every item line, so reading can resolve the folder even when it was listed
        // after its child.
        if (item->parent != nullptr) out << "parent " << item->id << " " << item->parent->id << "\n";
        if (!item->source) continue;
        const FootageSource& source = *item->source;
        std::vector<std::uint8_t> options;
        // The import module turns its options into bytes; a failure stops the save before the file
        // is touched.
        if (PF_Err err = host.Imports().FlattenOptions(*item->source, options)) return err;
        out << "footage " << item->id << " " << source.signature << " " << (source.placeholder ? 1 : 0) << " "
            << source.width << " " << source.height << " " << Hex(BytesOf(source.path)) << " " << Hex(options)
            << "\n";
    }
    return PF_Err_NONE;
}

// --- reading: the whole file is parsed and checked before anything is built.

struct StoredKeyframe {
    // A scale of 1 keeps an unset time valid for SpanOf and Seconds.
    A_Time time{0, 1};
    double value = 0;
    AEGP_KeyframeInterpolationType in = AEGP_KeyInterp_LINEAR;
    AEGP_KeyframeInterpolationType out = AEGP_KeyInterp_LINEAR;
    std::vector<std::uint8_t> flat;
};
struct StoredParam {
    // The parameter's slot in EffectInstance::params; 0 and any out-of-range slot are skipped on
    // restore.
    std::size_t index = 0;
    double value = 0;
    std::vector<std::uint8_t> flat;
    bool renamed = false;
    std::string name;
    AEGP_DynStreamFlags flags = 0;
    std::vector<StoredKeyframe> keyframes;
};
struct StoredEffect {
    AEGP_LayerIDVal layerId = 0;
    std::vector<StoredParam> params;
    std::vector<std::uint8_t> sequence;
};
struct StoredLayer {
    A_long compId = 0;
    AEGP_LayerIDVal id = 0;
    A_long sourceId = 0;
    A_long objectType = 0;
    // Stored as 0 or 1 and restored as non-zero meaning true.
    int adjustment = 0;
};
struct StoredItem {
    A_long id = 0;
    AEGP_ItemType type = AEGP_ItemType_NONE;
    std::string name;
    A_long width = 0, height = 0;
    double frameRate = 0;         ///< a composition's
    double footageFrameRate = 0;  ///< footage's: its image sequence's; 0 in projects saved without it
};
struct StoredFootage {
    A_long id = 0;
    AEGP_FootageSignature signature = AEGP_FootageSignature_NONE;
    int placeholder = 0;
    A_long width = 0, height = 0;
    std::string path;
    std::vector<std::uint8_t> options;
};
struct StoredProject {
    std::vector<StoredItem> items;
    std::vector<std::pair<A_long, A_long>> parents;  // item, folder
    std::vector<StoredFootage> footage;
    std::vector<StoredLayer> layers;
    std::vector<StoredEffect> effects;
};

// The name is the rest of the line after leading blanks, and it may be empty.
bool ParseItem(std::istringstream& in, StoredProject& project) {
    StoredItem item;
    in >> item.id >> item.type;
    if (!in) return false;
    std::getline(in >> std::ws, item.name);
    project.items.push_back(item);
    return true;
}

bool ParseComp(std::istringstream& in, StoredProject& project) {
    A_long id = 0;
    StoredItem size;
    in >> id >> size.width >> size.height >> size.frameRate;
    // A comp line must belong to the item line just before it; no other item is searched.
    if (!in || project.items.empty() || project.items.back().id != id) return false;
    project.items.back().width = size.width;
    project.items.back().height = size.height;
    project.items.back().frameRate = size.frameRate;
    return true;
}

// A footage item's frame rate follows its item line; projects of earlier builds have none.
bool ParseFootageRate(std::istringstream& in, StoredProject& project) {
    A_long id = 0;
    double rate = 0;
    in >> id >> rate;
    // The comparison form also rejects NaN, since NaN > 0 is false.
    if (!in || project.items.empty() || project.items.back().id != id || !(rate > 0 && rate <= 1000))
        return false;
    project.items.back().footageFrameRate = rate;
    return true;
}

bool ParseLayer(std::istringstream& in, StoredProject& project) {
    StoredLayer layer;
    in >> layer.compId >> layer.id >> layer.sourceId >> layer.objectType >> layer.adjustment;
    // A partial layer is still appended, but the false result aborts the whole read.
    project.layers.push_back(layer);
    return static_cast<bool>(in);
}

bool KnownInterpolation(A_long type) {
    // Accepts the numeric range from NONE to HOLD.
    return type >= AEGP_KeyInterp_NONE && type <= AEGP_KeyInterp_HOLD;
}

// "name", "flags" and "key" lines belong to the stream of the last "param" line with their index.
bool ParseStreamExtra(const std::string& word, std::istringstream& in, StoredEffect& effect) {
    std::size_t index = 0;
    // Extras must follow their own param line, matching the order in which WriteInstance writes
    // them.
    if (!(in >> index) || effect.params.empty() || effect.params.back().index != index) return false;
    StoredParam& param = effect.params.back();
    std::string hex;
    if (word == "flags") return static_cast<bool>(in >> param.flags);
    if (word == "name") {
        std::vector<std::uint8_t> bytes;
        // A name may have at most AEGP_MAX_STREAM_NAME_SIZE − 1 bytes.
        if (!(in >> hex) || !FromHex(hex, bytes) || bytes.size() >= AEGP_MAX_STREAM_NAME_SIZE) return false;
        param.renamed = true;
        param.name.assign(bytes.begin(), bytes.end());
        return true;
    }
    StoredKeyframe key;
    in >> key.time.value >> key.time.scale >> key.value >> key.in >> key.out >> hex;
    // A zero scale would make Seconds and the time comparisons meaningless, so it is rejected.
    if (!in || key.time.scale == 0 || !KnownInterpolation(key.in) || !KnownInterpolation(key.out))
        return false;
    // Keys must strictly increase in time, as SpanOf requires. For example, 1/2 followed by 15/30
    // is equal and is rejected.
    if (!param.keyframes.empty() && CompareTimes(param.keyframes.back().time, key.time) >= 0) return false;
    param.keyframes.push_back(key);
    return FromHex(hex, param.keyframes.back().flat);
}

bool ParseEffectLine(const std::string& word, std::istringstream& in, StoredProject& project) {
    if (word == "effect") {
        StoredEffect effect;
        in >> effect.layerId;
        project.effects.push_back(effect);
        return static_cast<bool>(in);
    }
    // A param, seq or extra line with no effect line before it is damaged.
    if (project.effects.empty()) return false;
    std::string hex;
    if (word == "seq") return static_cast<bool>(in >> hex) && FromHex(hex, project.effects.back().sequence);
    if (word != "param") return ParseStreamExtra(word, in, project.effects.back());
    StoredParam param;
    in >> param.index >> param.value >> hex;
    project.effects.back().params.push_back(param);
    return in && FromHex(hex, project.effects.back().params.back().flat);
}

bool ParseFootageLine(const std::string& word, std::istringstream& in, StoredProject& project) {
    if (word == "parent") {
        std::pair<A_long, A_long> parent;
        in >> parent.first >> parent.second;
        project.parents.push_back(parent);
        return static_cast<bool>(in);
    }
    StoredFootage footage;
    std::string path, options;
    in >> footage.id >> footage.signature >> footage.placeholder >> footage.width >> footage.height >> path >>
        options;
    std::vector<std::uint8_t> pathBytes;
    // Both fields are hex words, so a path with spaces still parses as a single field.
    if (!in || !FromHex(path, pathBytes) || !FromHex(options, footage.options)) return false;
    footage.path.assign(pathBytes.begin(), pathBytes.end());
    project.footage.push_back(std::move(footage));
    return true;
}

bool ParseLine(const std::string& line, StoredProject& project) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "item") return ParseItem(in, project);
    if (word == "comp") return ParseComp(in, project);
    if (word == "rate") return ParseFootageRate(in, project);
    if (word == "layer") return ParseLayer(in, project);
    if (word == "effect" || word == "param" || word == "seq" || word == "name" || word == "flags" ||
        word == "key")
        return ParseEffectLine(word, in, project);
    if (word == "parent" || word == "footage") return ParseFootageLine(word, in, project);
    // An unknown first word fails the whole file rather than being skipped.
    return false;
}

bool ReadStoredProject(const std::string& path, StoredProject& project, std::string& error) {
    // Opening a FIFO would wait for a writer, and a device never ends.
    if (const std::string problem = InputFileProblem(path, UINT64_MAX, "project file"); !problem.empty()) {
        error = "not a project file: " + path + " (" + problem + ")";
        return false;
    }
    // Binary mode keeps line ends as written. A file with CR LF ends would keep the '\r' and fail
    // the magic check.
    std::ifstream file(path, std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line) || line != kProjectFileMagic) {
        error = "not a project file: " + path;
        return false;
    }
    for (int number = 2; std::getline(file, line); ++number) {
        // Every line is written with its line end: a last line without one was cut short, and the
        // values it still holds (a shorter number, half of the sequence data) would read as whole.
        if (file.eof()) {
            error = path + ":" + std::to_string(number) + ": the file ends inside this line (cut short)";
            return false;
        }
        // Blank lines are skipped without error.
        if (line.empty()) continue;
        if (!ParseLine(line, project)) {
            error = path + ":" + std::to_string(number) + ": damaged line";
            return false;
        }
    }
    return true;
}

// --- building

struct BuiltProject {
    // Maps stored ids to the new objects. These objects get fresh ids from the Project's counters,
    // so stored ids only link records within the file.
    std::map<A_long, Item*> items;
    std::map<AEGP_LayerIDVal, Layer*> layers;
};

bool BuildItems(Project& project, const StoredProject& stored, BuiltProject& built, std::string& error) {
    // Items are created in file order; every type other than comp and folder becomes a footage
    // item.
    for (const StoredItem& s : stored.items) {
        Item* item = nullptr;
        if (s.type == AEGP_ItemType_COMP) {
            Comp& comp = project.AddComp(s.name);
            comp.width = s.width;
            comp.height = s.height;
            comp.frameRate = s.frameRate;
            item = comp.item;
        } else {
            item = s.type == AEGP_ItemType_FOLDER ? &project.AddFolder(s.name) : &project.AddFootage(s.name);
            item->frameRate = s.footageFrameRate;
        }
        built.items[s.id] = item;
    }
    // Each new layer is added on top, so reading in stored bottom-first order rebuilds the
    // original stack.
    for (const StoredLayer& s : stored.layers) {
        const auto comp = built.items.find(s.compId);
        const auto source = built.items.find(s.sourceId);
        if (comp == built.items.end() || !comp->second->comp) {
            error = "layer " + std::to_string(s.id) + " names no composition";
            return false;
        }
        Layer& layer =
            project.AddLayer(*comp->second->comp, source == built.items.end() ? nullptr : source->second);
        layer.objectType = s.objectType;
        layer.adjustment = s.adjustment != 0;
        built.layers[s.id] = &layer;
    }
    return true;
}

PF_Err RestoreKeyframes(AeHost& host, EffectModule& effect, const StoredParam& param, ParamStream& stream) {
    for (const StoredKeyframe& stored : param.keyframes) {
        // The key is appended before unflattening, so the arbitrary handle is written straight
        // into its slot.
        stream.keyframes.push_back(Keyframe{stored.time, stored.value, nullptr, stored.in, stored.out});
        if (stream.def.param_type != PF_Param_ARBITRARY_DATA || stored.flat.empty()) continue;
        if (PF_Err err = ArbUnflatten(host, effect, stream.def, stored.flat, &stream.keyframes.back().arb))
            return err;
    }
    return PF_Err_NONE;
}

Item* BuiltItem(const BuiltProject& built, A_long id) {
    const auto found = built.items.find(id);
    return found == built.items.end() ? nullptr : found->second;
}

// Folders first, then footage: each file's import module re-creates its options from the flat copy and
// so learns, as after a reopen in the host, which files the project holds.
PF_Err RestoreFootage(AeHost& host, const StoredProject& stored, const BuiltProject& built,
                      std::string& error) {
    // Parents are resolved after every item exists, so forward references work.
    for (const auto& [id, folderId] : stored.parents) {
        Item* item = BuiltItem(built, id);
        Item* folder = BuiltItem(built, folderId);
        if (item == nullptr || folder == nullptr || folder->type != AEGP_ItemType_FOLDER) {
            error = "item " + std::to_string(id) + " names no folder";
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
        item->parent = folder;
    }
    for (const StoredFootage& footage : stored.footage) {
        Item* item = BuiltItem(built, footage.id);
        if (item == nullptr || item->type != AEGP_ItemType_FOOTAGE) {
            error = "footage " + std::to_string(footage.id) + " names no footage item";
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
        item->source = std::make_unique<FootageSource>();
        FootageSource& source = *item->source;
        source.path = footage.path;
        source.signature = footage.signature;
        source.placeholder = footage.placeholder != 0;
        source.width = footage.width;
        source.height = footage.height;
        // A placeholder gets no import module (-1); otherwise the module is found by the footage
        // signature.
        source.moduleIndex = source.placeholder ? -1 : host.Imports().ModuleWithSignature(footage.signature);
        if (PF_Err err = host.Imports().InflateOptions(source, footage.options)) return err;
    }
    return PF_Err_NONE;
}

PF_Err RestoreValues(AeHost& host, EffectModule& effect, EffectInstance& instance,
                     const StoredEffect& stored) {
    for (const StoredParam& param : stored.params) {
        // Slots the current instance does not have are ignored, so a file stays readable when the
        // effect has fewer parameters.
        if (param.index == 0 || param.index >= instance.params.size()) continue;
        ParamStream& stream = instance.params[param.index];
        stream.value = param.value;
        if (param.renamed) stream.name = param.name;
        stream.flags = param.flags;
        if (PF_Err err = RestoreKeyframes(host, effect, param, stream)) return err;
        if (stream.def.param_type != PF_Param_ARBITRARY_DATA || param.flat.empty()) continue;
        PF_Handle value = nullptr;
        if (PF_Err err = ArbUnflatten(host, effect, stream.def, param.flat, &value)) return err;
        // The old value is disposed of only after the new one unflattened, so a failure keeps the
        // old value in place.
        if (stream.def.u.arb_d.value != nullptr)
            ArbDispose(host, effect, stream.def, stream.def.u.arb_d.value);
        stream.def.u.arb_d.value = value;
    }
    return PF_Err_NONE;
}

PF_Handle NewHandleWith(AeHost& host, const std::vector<std::uint8_t>& bytes) {
    const PF_HandleCallbacks& h = host.Utils()->handles;
    PF_Handle handle = h.host_new_handle(bytes.size());
    if (handle == nullptr) return nullptr;
    // Copies the stored bytes into a new handle that becomes the instance's sequence data.
    std::memcpy(h.host_lock_handle(handle), bytes.data(), bytes.size());
    h.host_unlock_handle(handle);
    return handle;
}

PF_Err ReopenInstance(AeHost& host, EffectModule& effect, Layer& layer, const StoredEffect& stored) {
    EffectInstance* instance = nullptr;
    if (PF_Err err = AddInstance(host, effect, layer, &instance)) return err;
    if (PF_Err err = RestoreValues(host, effect, *instance, stored)) return err;
    EffectCall call;
    // Without stored bytes, the effect builds fresh sequence data; with them, SEQUENCE_RESETUP
    // rebuilds from the flat copy.
    if (stored.sequence.empty()) return host.Call(effect, PF_Cmd_SEQUENCE_SETUP, call, instance);
    instance->sequenceData = NewHandleWith(host, stored.sequence);
    if (instance->sequenceData == nullptr) return PF_Err_OUT_OF_MEMORY;
    return host.Call(effect, PF_Cmd_SEQUENCE_RESETUP, call, instance);
}

}  // namespace

// The whole file is built in memory first, so an effect or import error returns before anything is
// written.
PF_Err SaveProject(AeHost& host, EffectModule& effect, const std::string& path, std::string& error) {
    // The save hooks run first, as the host runs them before it writes: what they change is saved.
    host.General().SaveProject();
    std::ostringstream out;
    // Seventeen digits makes parameter and keyframe values read back exactly, like ExactText.
    out.precision(17);
    out << kProjectFileMagic << "\n";
    WriteItems(host.GetProject(), out);
    if (PF_Err err = WriteFootage(host, out)) return err;
    // Only instances of this one effect are saved, each after all item and footage lines.
    for (EffectInstance* instance : InstancesOf(host, effect)) {
        if (PF_Err err = WriteInstance(host, effect, *instance, out)) return err;
    }
    host.GetProject().SetName(std::filesystem::path(path).filename().string());
    if (const std::string problem = OutputFileProblem(path, "project file"); !problem.empty()) {
        error = "cannot write " + path + ": " + problem;
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    // Written beside and put in place whole: a save that fails half-way leaves the project that stood there.
    const std::string text = out.str();
    std::string cause;
    if (ReplaceWhole(path, text.data(), text.size(), &cause) != WholeFileWrite::kWritten) {
        error = "cannot write " + path + ": " + cause;
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    return PF_Err_NONE;
}

// Adds to the host's current project rather than replacing it.
PF_Err OpenProject(AeHost& host, EffectModule& effect, const std::string& path, std::string& error) {
    StoredProject stored;
    if (!ReadStoredProject(path, stored, error)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    BuiltProject built;
    if (!BuildItems(host.GetProject(), stored, built, error)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (PF_Err err = RestoreFootage(host, stored, built, error)) return err;
    for (const StoredEffect& s : stored.effects) {
        // Each effect is placed on the built layer that its stored layer id names.
        const auto layer = built.layers.find(s.layerId);
        if (layer == built.layers.end()) {
            error = "an effect names layer " + std::to_string(s.layerId) + ", which the file lacks";
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
        if (PF_Err err = ReopenInstance(host, effect, *layer->second, s)) return err;
    }
    host.GetProject().SetName(std::filesystem::path(path).filename().string());
    return PF_Err_NONE;
}

}  // namespace aehost
