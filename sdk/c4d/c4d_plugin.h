// Plug-in side of the 3D host: node data classes, descriptions, registration and the host services a
// plug-in calls (console, status bar, resources, dialogs, allocation, scene evaluation).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "c4d/c4d_dialog.h"
#include "c4d/c4d_render.h"

class Description;

// Description flags (GetDDescription, GetDParameter).
inline constexpr Int32 DESCFLAGS_DESC_LOADED = 2;
inline constexpr Int32 DESCFLAGS_GET_PARAM_GET = 2;

// Description element settings.
inline constexpr Int32 DESC_NAME = 1;
inline constexpr Int32 DESC_SHORT_NAME = 2;
inline constexpr Int32 DESC_ANIMATE = 10;
inline constexpr Int32 DESC_HIDE = 15;
inline constexpr Int32 DESC_PARENTGROUP = 16;
inline constexpr Int32 DESC_DATATYPE = 0;  // the element's data type, one of the DTYPE_ values

// Data types of description elements.
inline constexpr Int32 DTYPE_BOOL = 400006001;
inline constexpr Int32 DTYPE_GROUP = 1;
inline constexpr Int32 DTYPE_BUTTON = 2;
inline constexpr Int32 DTYPE_LONG = 15;
inline constexpr Int32 DTYPE_REAL = 19;
inline constexpr Int32 DTYPE_VECTOR = 23;
inline constexpr Int32 DTYPE_COLOR = 3;
inline constexpr Int32 DTYPE_STRING = 130;
inline constexpr Int32 DTYPE_SUBCONTAINER = 5;
inline constexpr Int32 DTYPE_LISTVIEW = ListViewData::kType;

/// Base of every plug-in node's data. The host calls these on the node's behalf.
class NodeData {
  public:
    virtual ~NodeData() = default;
    virtual Bool Init(BaseList2D* node) { return true; }
    /// Called after a node was read from a file at the stored disk level; its container is present.
    virtual Bool Read(BaseList2D* node, Int32 level) { return true; }
    virtual Bool Message(BaseList2D* node, Int32 type, void* data) { return true; }
    virtual Bool GetDDescription(BaseList2D* node, Description* description, Int32& flags);
    /// Answers a parameter read; setting DESCFLAGS_GET_PARAM_GET in `flags` means "answered".
    virtual Bool GetDParameter(BaseList2D* node, Int32 id, GeData& t, Int32& flags) { return true; }
    virtual Bool GetDEnabling(BaseList2D* node, Int32 id, const GeData& t) { return true; }
};

// Draw passes of a view.
inline constexpr Int32 DRAWPASS_OBJECT = 0;
inline constexpr Int32 DRAWPASS_HANDLES = 2;
inline constexpr Int32 DRAWHANDLE_BIG = 3;

/// A viewport as a plug-in draws into it.
class BaseDraw {
  public:
    virtual ~BaseDraw() = default;
    virtual Int32 GetDrawPass() const = 0;
    /// The matrix that later drawing is expressed in.
    virtual void SetMatrix(const Matrix& mg) = 0;
    virtual void SetPen(const Vector& color) = 0;
    /// A box of edge `size` in the space of `m`, in `color`; wire frame or solid.
    virtual void DrawBox(const Matrix& m, Float size, const Vector& color, Bool wire) = 0;
    virtual void DrawHandle(const Vector& p, Int32 type) = 0;
};

/// The expressions to run in one evaluation, with their priorities.
struct PriorityList {
    struct Entry {
        BaseTag* tag = nullptr;
        Int32 priority = 0;
        Int32 flags = 0;
    };
    std::vector<Entry> entries;
    void Add(BaseTag* tag, Int32 priority, Int32 flags) { entries.push_back({tag, priority, flags}); }
};

// Execution flags.
inline constexpr Int32 EXECUTIONFLAGS_RENDER = 128;
inline constexpr Int32 EXECUTIONRESULT_OK = 0;
inline constexpr Int32 EXECUTIONRESULT_OUTOFMEMORY = 2;

class TagData : public NodeData {
  public:
    /// Draws into a view; false on failure.
    virtual Bool Draw(BaseTag* tag, BaseObject* op, BaseDraw* bd) { return true; }
    /// Asks to run as an expression in this evaluation (adds itself to `list`).
    virtual Bool AddToExecution(BaseTag* tag, PriorityList* list) { return false; }
    /// Runs as an expression during scene evaluation; 0 is success.
    virtual Int32 Execute(BaseTag* tag, BaseDocument* doc, BaseObject* op, BaseThread* bt, Int32 priority,
                          Int32 flags) {
        return 0;
    }
};

class VideoPostData : public NodeData {
  public:
    virtual void AllocateBuffers(BaseVideoPost* node, Render* render, BaseDocument* doc) {}
    virtual Int32 Execute(BaseVideoPost* node, VideoPostStruct* vps) { return RENDERRESULT_OK; }
};

class SceneHookData : public NodeData {};

class CommandData {
  public:
    virtual ~CommandData() = default;
    virtual Bool Execute(BaseDocument* doc) = 0;
};

/// One element of a description.
struct DescriptionElement {
    Int32 id = 0;
    BaseContainer settings;  // DESC_NAME, DESC_SHORT_NAME, DESC_ANIMATE, DESC_HIDE, DESC_PARENTGROUP, type
};

/// A description as it is built: the registered resource, then the elements added or changed.
class Description {
  public:
    /// Only this parameter is asked for, when set.
    explicit Description(std::optional<Int32> single = std::nullopt) : m_single(single) {}
    /// Loads the registered description resource of the node type; false when none is registered.
    Bool LoadDescription(Int32 type);
    std::optional<Int32> GetSingleDescID() const { return m_single; }
    /// Adds or replaces an element.
    Bool SetParameter(Int32 id, const BaseContainer& settings, Int32 parentGroup);
    /// The settings of an element, or null.
    BaseContainer* GetParameterI(Int32 id);
    const std::vector<DescriptionElement>& Elements() const { return m_elements; }
    Int32 LoadedType() const { return m_loaded; }

  private:
    std::optional<Int32> m_single;
    Int32 m_loaded = 0;
    std::vector<DescriptionElement> m_elements;
};

using NodeAllocator = NodeData* (*)();

enum class PluginKind : Int32 { VideoPost = 1, Tag = 2, Command = 3, SceneHook = 4 };

struct PluginRegistration {
    PluginKind kind = PluginKind::Tag;
    Int32 id = 0;
    String name;
    Int32 info = 0;
    NodeAllocator allocator = nullptr;
    CommandData* command = nullptr;  // the host owns it once registered
    String description;
    String icon;
    String help;
    Int32 diskLevel = 0;
    Int32 priority = 0;
};

/// Services the host gives a loaded plug-in.
class C4DHostApi {
  public:
    virtual ~C4DHostApi() = default;
    virtual void Print(const String& line) = 0;
    virtual Bool Register(const PluginRegistration& reg) = 0;
    virtual Bool RegisterDescription(Int32 id, const String& resource) = 0;
    virtual Bool HasDescription(Int32 type) = 0;
    virtual Bool InitResources() = 0;
    virtual String ResourceString(Int32 id) = 0;
    /// A new node of the type; plug-in nodes get their node data and its Init. Null when none can be made.
    virtual BaseList2D* AllocNode(Int32 type) = 0;
    virtual BaseDocument* GetActiveDocument() = 0;
    virtual void StatusSetText(const String& text) = 0;
    virtual void StatusSetSpin() = 0;
    virtual void StatusSetBar(Int32 percent) = 0;
    virtual void StatusClear() = 0;
    virtual void EventAdd() = 0;
    /// Evaluates the document at its current time: animation, expressions, caches.
    virtual Bool ExecutePasses(BaseDocument* doc, BaseThread* bt, Bool animation, Bool expressions,
                               Bool caches, Int32 buildFlags) = 0;
    /// Asks for a name; false when cancelled.
    virtual Bool RenameDialog(String* name) = 0;
    virtual void MessageDialog(const String& text) = 0;
    virtual Bool QuestionDialog(const String& text) = 0;
    virtual Bool IsEscapeHeld() = 0;
    virtual Int64 Milliseconds() = 0;
    virtual void OpenWebPage(const String& url) = 0;
    /// Runs one of the host's own commands by ID.
    virtual void CallCommand(Int32 id) = 0;
    /// The elements the registered description resource of the type lays out (name, parent group).
    virtual std::vector<DescriptionElement> DescriptionResource(Int32 type) = 0;
    /// Shows an element of a node's description in the attribute manager.
    virtual Bool ShowInAttributeManager(Int32 mode, BaseList2D* node, Int32 flags, Int32 element) = 0;
    /// Opens a dialog (the host calls its CreateLayout); false when it cannot.
    virtual Bool OpenDialog(GeDialog* dialog) = 0;
    /// Thread accounting: a plug-in thread is about to start, or finished its Main. False from
    /// ThreadStarted: the host has no thread to give (as when the system can start no more), and the
    /// start fails.
    virtual Bool ThreadStarted() = 0;
    virtual void ThreadEnded() = 0;
    /// A plug-in thread was told to stop (its break test now says so).
    virtual void ThreadStopRequested() = 0;
    /// The edit action of a node: the host opens the node's editor. False when it has none.
    virtual Bool EditNode(BaseList2D* node) = 0;
    /// A number never given before, for a new node.
    virtual Int64 NewMarker() = 0;
};

/// The host of this module: set when the host starts the plug-in.
C4DHostApi* GetC4DHost();
/// Sets the host of this module (the entry point does, at start and end).
void SetC4DHost(C4DHostApi* host);

// Plug-in calls, forwarded to the host.
void GePrint(const String& line);
Bool RegisterPlugin(const PluginRegistration& reg);
Bool RegisterDescription(Int32 id, const String& resource);
String GeLoadString(Int32 id);
void StatusSetText(const String& text);
void StatusSetSpin();
void StatusSetBar(Int32 percent);
void StatusClear();
void EventAdd();
Bool RenameDialog(String* name);
void MessageDialog(const String& text);
Bool QuestionDialog(const String& text);
Int64 GeGetTimer();
Bool ActiveObjectManager_SetObject(Int32 mode, BaseList2D* node, Int32 flags, Int32 element);

// Entry points every plug-in defines.
Bool PluginStart();
void PluginEnd();
Bool PluginMessage(Int32 id, void* data);

inline constexpr Int32 C4DPL_INIT_SYS = 1;

/// The module's one exported entry: action 4 hands over the host (p1), 1 starts (p1 is the host),
/// 2 sends the message p1 with data p2, 3 ends. The host attaches, sends the system-initialisation
/// message, then starts.
extern "C" Int32 c4d_main(Int32 action, void* p1, void* p2);
inline constexpr Int32 C4DPL_START = 1;
inline constexpr Int32 C4DPL_MESSAGE = 2;
inline constexpr Int32 C4DPL_END = 3;
inline constexpr Int32 C4DPL_ATTACH = 4;
