/*
 * Runs plug-in libraries headlessly. It loads each library and sends it attach, init and start,
 * then end when unloading. It keeps their registrations with description, icon and string
 * resources read from the "_res" folder beside the library. It also makes nodes and documents,
 * evaluates documents (animation, caches, expressions) and answers dialogs from queued replies. It
 * counts thread starts and stop requests. m_loadingPath is set only while a plug-in's load calls
 * run, so Register and InitResources, called back from the plug-in, read that plug-in's folder.
 */
#include "c4dhost/C4dHost.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "PluginLibrary.h"
#include "c4dhost/Animation.h"
#include "c4dhost/Primitives.h"

namespace c4dhost {

namespace {

using EntryPoint = Int32 (*)(Int32, void*, void*);

// Built-in node types the host can make for a plug-in.
bool IsObjectType(Int32 type) {
    return type == Opolygon || type == Onull || type == Ocube || type == Osphere || type == Oplane ||
           type == Oinstance;
}

// Set by the constructor and SetC4DHost; the destructor clears it only while it still points at
// that host.
C4dHost* g_current = nullptr;  // the host of this process, for the scene-graph code's calls

}  // namespace

}  // namespace c4dhost

C4DHostApi* GetC4DHost() {
    return c4dhost::g_current;
}
void SetC4DHost(C4DHostApi* host) {
    c4dhost::g_current = static_cast<c4dhost::C4dHost*>(host);
}

namespace c4dhost {

// One loaded library; the destructor ends the plug-in and unloads it.
class LoadedPlugin {
  public:
    LoadedPlugin(std::unique_ptr<PluginLibrary> library, EntryPoint entry)
        : m_library(std::move(library)), m_entry(entry) {}
    // The destructor body runs before m_library is destroyed, so C4DPL_END reaches the entry point
    // while the library is still open.
    ~LoadedPlugin() { m_entry(C4DPL_END, nullptr, nullptr); }
    Int32 Call(Int32 action, void* p1, void* p2) { return m_entry(action, p1, p2); }

  private:
    std::unique_ptr<PluginLibrary> m_library;
    EntryPoint m_entry;
};

// "/p/x.so" gives "/p/x_res". In "/p.d/x" the dot comes before the last slash, so the folder is
// "/p.d/x_res".
std::string ResourceFolder(const std::string& libraryPath) {
    const size_t dot = libraryPath.rfind('.');
    const size_t slash = libraryPath.find_last_of("/\\");
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? libraryPath.substr(0, dot) : libraryPath) + "_res";
}

C4dHost::C4dHost() {
    g_current = this;
}

// Documents go before the plug-ins whose code their node data runs.
C4dHost::~C4dHost() {
    // Documents and commands are released before any library is unloaded.
    m_active = nullptr;
    m_documents.clear();
    m_commands.clear();
    while (!m_plugins.empty()) m_plugins.pop_back();
    if (g_current == this) g_current = nullptr;
}

std::string C4dHost::LoadPlugin(const std::string& path) {
    auto library = std::make_unique<PluginLibrary>();
    if (const std::string error = library->Open(path); !error.empty()) return error;
    // The library is kept even when initialisation fails, and it still gets C4DPL_START.
    auto entry = reinterpret_cast<EntryPoint>(library->Symbol("c4d_main"));
    if (!entry) return path + ": no entry point c4d_main";
    m_plugins.push_back(std::make_unique<LoadedPlugin>(std::move(library), entry));
    m_loadingPath = path;
    m_plugins.back()->Call(C4DPL_ATTACH, static_cast<C4DHostApi*>(this), nullptr);
    // The integer message ID travels in the pointer argument; the reply decides between "" and the
    // resource error.
    const bool initialised =
        m_plugins.back()->Call(C4DPL_MESSAGE, reinterpret_cast<void*>(intptr_t(C4DPL_INIT_SYS)), nullptr);
    m_plugins.back()->Call(C4DPL_START, static_cast<C4DHostApi*>(this), nullptr);
    m_loadingPath.clear();
    return initialised ? "" : path + ": resources could not be loaded";
}

namespace {
struct DataTypeWord {
    const char* word;
    Int32 type;
};

constexpr DataTypeWord kDataTypes[] = {
    {"group", DTYPE_GROUP},       {"bool", DTYPE_BOOL},     {"long", DTYPE_LONG},
    {"real", DTYPE_REAL},         {"vector", DTYPE_VECTOR}, {"color", DTYPE_COLOR},
    {"string", DTYPE_STRING},     {"button", DTYPE_BUTTON}, {"container", DTYPE_SUBCONTAINER},
    {"listview", DTYPE_LISTVIEW},
};

// The data type a resource names; 0 for a word the host does not know.
Int32 DataTypeOf(const std::string& word) {
    for (const DataTypeWord& d : kDataTypes)
        if (word == d.word) return d.type;
    return 0;
}

// A description resource: one element per line, its ID, its parent group's ID, its data type (a word of
// the table above) and its name. A plug-in without the file has a description without laid-out elements.
std::vector<DescriptionElement> ReadDescriptionResource(const std::string& libraryPath, const String& name) {
    std::vector<DescriptionElement> out;
    std::ifstream in(ResourceFolder(libraryPath) + "/description/" + name + ".txt");
    Int32 id = 0, parent = 0;
    std::string type, text;
    // Reading stops at the first line that does not parse. The name is the rest of the line after
    // whitespace: "1000 0 real Width" gives ID 1000, parent 0, DTYPE_REAL and the name "Width". An
    // unknown type word gives data type 0.
    while (in >> id >> parent >> type && std::getline(in >> std::ws, text)) {
        DescriptionElement e{id, {}};
        e.settings.SetInt32(DESC_DATATYPE, DataTypeOf(type));
        e.settings.SetString(DESC_NAME, text);
        e.settings.SetInt32(DESC_PARENTGROUP, parent);
        out.push_back(std::move(e));
    }
    return out;
}

// An icon file of the plug-in's resource folder, decoded.
DecodedRgb<unsigned char> ReadIcon(const std::string& libraryPath, const String& name) {
    std::ifstream in(ResourceFolder(libraryPath) + "/icons/" + name, std::ios::binary);
    // A missing file gives an empty image with an error; otherwise the decoder's result, which may
    // carry its own error.
    if (!in) return {0, 0, {}, "cannot read icon " + name};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return DecodePngRgb(bytes);
}

}  // namespace

Bool C4dHost::Register(const PluginRegistration& reg) {
    // A refused ID drops the registration and deletes its command here, because a registered
    // command is otherwise owned by m_commands.
    if (m_refused.count(reg.id)) {
        delete reg.command;
        return false;
    }
    // Registering an ID again replaces its entry, and any command is appended again.
    m_registrations[reg.id] = reg;
    if (reg.command) m_commands.emplace_back(reg.command);
    if (!reg.description.empty()) {
        m_descriptions.insert(reg.id);
        // The resource path comes from m_loadingPath, so this only finds the plug-in's files while
        // LoadPlugin runs.
        m_descriptionElements[reg.id] = ReadDescriptionResource(m_loadingPath, reg.description);
    }
    if (!reg.icon.empty()) m_icons[reg.id] = ReadIcon(m_loadingPath, reg.icon);
    return true;
}

const DecodedRgb<unsigned char>* C4dHost::Icon(Int32 id) const {
    const auto it = m_icons.find(id);
    return it == m_icons.end() ? nullptr : &it->second;
}

std::vector<DescriptionElement> C4dHost::DescriptionResource(Int32 type) {
    const auto it = m_descriptionElements.find(type);
    // Returns a copy; empty for a type without a description resource.
    return it == m_descriptionElements.end() ? std::vector<DescriptionElement>() : it->second;
}

Bool C4dHost::RegisterDescription(Int32 id, const String& resource) {
    if (m_refused.count(id)) return false;
    // Only marks the ID as having a description; no elements are read from `resource`.
    m_descriptions.insert(id);
    return true;
}

// Resource strings: one per line, the ID, a space, the text.
Bool C4dHost::InitResources() {
    // Returns false only when the file cannot be opened. Lines without a space or with a
    // non-numeric ID are skipped. A later line with the same ID overwrites an earlier one. stoi
    // reads the leading number, so "12x text" is stored under 12.
    std::ifstream in(ResourceFolder(m_loadingPath) + "/strings.txt");
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        try {
            m_strings[std::stoi(line.substr(0, space))] = line.substr(space + 1);
        } catch (const std::exception&) {
            continue;
        }
    }
    return true;
}

String C4dHost::ResourceString(Int32 id) {
    const auto it = m_strings.find(id);
    return it == m_strings.end() ? String() : it->second;
}

const PluginRegistration* C4dHost::FindRegistration(Int32 id) const {
    const auto it = m_registrations.find(id);
    return it == m_registrations.end() ? nullptr : &it->second;
}

BaseList2D* C4dHost::AllocNode(Int32 type) {
    // A refused type gives null. Unregistered types get built-in classes, and any unknown type
    // becomes a plain BaseTag.
    if (m_refusedNodes.count(type) != 0) return nullptr;
    const PluginRegistration* reg = FindRegistration(type);
    if (!reg) {
        if (type == Opolygon) return new PolygonObject;
        if (IsObjectType(type)) return new BaseObject(type);
        if (type == Trenderdata) return new RenderData;
        if (type == Tmultipass) return new MultipassObject;
        return new BaseTag(type);
    }
    BaseList2D* node = nullptr;
    switch (reg->kind) {
        case PluginKind::VideoPost:
            node = new BaseVideoPost(type);
            break;
        case PluginKind::Tag:
            node = new BaseTag(type);
            break;
        case PluginKind::SceneHook:
            node = new BaseSceneHook(type);
            break;
        case PluginKind::Command:
            // Command registrations make no node.
            return nullptr;
    }
    // The registration's allocator supplies the node data, which is then initialised with its
    // node.
    if (reg->allocator) node->SetNodeData(std::unique_ptr<NodeData>(reg->allocator()));
    if (node->GetNodeData()) node->GetNodeData()->Init(node);
    return node;
}

C4dHost::NodelessAnswers C4dHost::AskDescriptionHooksWithoutNode(const BaseList2D& node, Int32 id) {
    NodeData* data = node.GetNodeData();
    if (!data) return {};
    Description description;
    Int32 flags = 0;
    // Both hooks are asked with a null document or node, and their answers are returned as they
    // come.
    return {data->GetDDescription(nullptr, &description, flags), data->GetDEnabling(nullptr, id, GeData())};
}

BaseDocument* C4dHost::NewDocument() {
    auto doc = std::make_unique<BaseDocument>();
    // Every registered scene hook gets a node in each new document.
    for (const auto& [id, reg] : m_registrations)
        if (reg.kind == PluginKind::SceneHook)
            doc->InsertSceneHook(std::unique_ptr<BaseSceneHook>(static_cast<BaseSceneHook*>(AllocNode(id))));
    auto rd = std::make_unique<RenderData>();
    rd->SetName("My Render Setting");
    doc->InsertRenderData(std::move(rd));
    m_documents.push_back(std::move(doc));
    // The new document becomes the active one, which RunCommand hands to commands.
    m_active = m_documents.back().get();
    return m_active;
}

bool C4dHost::RunCommand(Int32 id) {
    const PluginRegistration* reg = FindRegistration(id);
    return reg && reg->command && reg->command->Execute(m_active);
}

Bool C4dHost::ExecutePasses(BaseDocument* doc, BaseThread* bt, Bool animation, Bool expressions, Bool caches,
                            Int32 buildFlags) {
    if (!doc) return false;
    ++m_evaluations;
    if (animation) ApplyAnimation(doc);
    // Animation runs before caches, so generators build from animated parameters. Point keys apply
    // to polygon objects that have them registered.
    if (caches)
        ForEachObject(doc->GetFirstObject(), [&](BaseObject* op) {
            // Generators make their cache anew on every evaluation, as the real host does when their
            // parameters may have changed.
            if (std::unique_ptr<PolygonObject> cache = BuildPrimitive(*op)) op->SetCache(std::move(cache));
            if (op->GetType() == Oinstance) op->SetCache(BuildInstance(*doc, *op));
            if (op->GetType() != Opolygon) return;
            if (auto it = m_pointKeys.find(static_cast<PolygonObject*>(op)); it != m_pointKeys.end())
                ApplyPointKeys(doc, it->first, it->second);
        });
    // An expression that evaluates the document itself gets the animation but not a second round of
    // expressions.
    if (expressions && !m_evaluating) {
        m_evaluating = true;
        RunExpressions(doc, 0);
        m_evaluating = false;
    }
    return true;
}

void C4dHost::RunExpressions(BaseDocument* doc, Int32 flags) {
    PriorityList list;
    ForEachObject(doc->GetFirstObject(), [&](BaseObject* op) {
        for (const auto& tag : op->Tags())
            if (auto* data = static_cast<TagData*>(tag->GetNodeData()))
                data->AddToExecution(tag.get(), &list);
    });
    // Tags run in the order of list.entries, each with the priority its AddToExecution gave.
    for (const PriorityList::Entry& e : list.entries)
        static_cast<TagData*>(e.tag->GetNodeData())
            ->Execute(e.tag, doc, e.tag->GetObject(), nullptr, e.priority, flags);
}

void C4dHost::DrawViewport(BaseDocument* doc, BaseDraw* view) {
    ForEachObject(doc->GetFirstObject(), [&](BaseObject* op) {
        for (const auto& tag : op->Tags())
            if (auto* data = static_cast<TagData*>(tag->GetNodeData())) data->Draw(tag.get(), op, view);
    });
}

Bool C4dHost::OpenDialog(GeDialog* dialog) {
    // Layout is created only for a dialog not yet open; a failed layout leaves it closed and
    // unrecorded. Each dialog is recorded once.
    if (!dialog->IsOpen() && !dialog->CreateLayout()) return false;
    dialog->SetOpen(true);
    if (std::find(m_dialogs.begin(), m_dialogs.end(), dialog) == m_dialogs.end()) m_dialogs.push_back(dialog);
    return true;
}

Bool C4dHost::RenameDialog(String* name) {
    // Renames are answered from a queue; with none left the answer is false and `name` is
    // untouched.
    if (m_renames.empty()) return false;
    *name = m_renames.front();
    m_renames.pop_front();
    return true;
}

Bool C4dHost::QuestionDialog(const String& text) {
    // Every question is recorded, even when no answer is queued; an empty queue answers no.
    m_messages.push_back(text);
    if (m_questions.empty()) return false;
    const bool yes = m_questions.front();
    m_questions.pop_front();
    return yes;
}

Bool C4dHost::ThreadStarted() {
    // With m_failStartAt at 3, the third start returns false and is not counted as running.
    if (++m_threadStarts == m_failStartAt) return false;
    ++m_runningThreads;
    return true;
}

void C4dHost::ThreadStopRequested() {
    {
        std::lock_guard<std::mutex> guard(m_stopLock);
        ++m_stopRequests;
    }
    // Waiters are woken after the lock is released, and they re-check the count under the lock.
    m_stopChanged.notify_all();
}

Int32 C4dHost::ThreadStopRequests() {
    std::lock_guard<std::mutex> guard(m_stopLock);
    return m_stopRequests;
}

bool C4dHost::WaitForThreadStopRequests(Int32 count, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(m_stopLock);
    // True once `count` requests have arrived, false when `limit` passes first.
    return m_stopChanged.wait_for(lock, limit, [&] { return m_stopRequests >= count; });
}

Int64 C4dHost::Milliseconds() {
    using namespace std::chrono;
    // A steady clock: only differences between calls mean anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace c4dhost
