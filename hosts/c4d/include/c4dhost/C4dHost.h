// The headless 3D host: loads plug-in libraries, keeps their registrations, resource strings and
// descriptions, allocates nodes with their plug-in data, evaluates documents (animation, expressions) and
// records what plug-ins print and show. Dialog answers and the Escape key are set by the caller.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "c4d/c4d_plugin.h"
#include "c4dhost/Animation.h"
#include "c4dhost/PassCodecs.h"

namespace c4dhost {

class LoadedPlugin;

class C4dHost : public C4DHostApi {
  public:
    C4dHost();
    ~C4dHost() override;
    C4dHost(const C4dHost&) = delete;
    C4dHost& operator=(const C4dHost&) = delete;

    /// Loads a plug-in library and starts it (start, then the system-initialisation message). Returns ""
    /// or an error.
    std::string LoadPlugin(const std::string& path);
    /// Makes every later registration of this ID fail, as a host that refuses a plug-in would.
    void RefuseRegistration(Int32 id) { m_refused.insert(id); }
    /// Makes every later node of this type (and every copy of such a node) fail to be made, as a host out
    /// of memory would.
    void RefuseNodes(Int32 type) { m_refusedNodes.insert(type); }

    /// A new empty document with the scene hooks of the loaded plug-ins and one render setting; it
    /// becomes the active document.
    BaseDocument* NewDocument();
    BaseDocument* ActiveDocument() const { return m_active; }
    /// Makes another document (or none) the active one.
    void SetActiveDocument(BaseDocument* doc) { m_active = doc; }
    /// Runs a registered command on the active document.
    bool RunCommand(Int32 id);
    const PluginRegistration* FindRegistration(Int32 id) const;
    /// The icon a registration named, as read from "<resource folder>/icons/" (an error when it could
    /// not be read); null when the registration named none.
    const DecodedRgb<unsigned char>* Icon(Int32 id) const;

    // What plug-ins printed and showed.
    const std::vector<std::string>& Console() const { return m_console; }
    const std::string& StatusText() const { return m_status; }
    const std::vector<std::string>& Messages() const { return m_messages; }
    const std::vector<std::string>& OpenedPages() const { return m_pages; }

    // Answers of the dialogs, used in order; an empty queue cancels.
    void QueueRename(const std::string& name) { m_renames.push_back(name); }
    void QueueQuestion(bool yes) { m_questions.push_back(yes); }
    void SetEscapeHeld(bool held) { m_escape = held; }
    /// Point keys of a mesh: each evaluation gives it a new deform cache from them.
    void SetPointKeys(PolygonObject* mesh, std::vector<PointKey> keys) {
        m_pointKeys[mesh] = std::move(keys);
    }
    /// What a node's plug-in data answers when the host calls its description hooks with no node, as the
    /// host may (while it makes or frees a node): its description, and the enabling of parameter `id`.
    struct NodelessAnswers {
        Bool description = false;
        Bool enabling = false;
    };
    NodelessAnswers AskDescriptionHooksWithoutNode(const BaseList2D& node, Int32 id);
    /// Lets every plug-in tag of the document draw into the view, as a viewport redraw does.
    void DrawViewport(BaseDocument* doc, BaseDraw* view);
    /// Number of evaluations run so far.
    Int32 Evaluations() const { return m_evaluations; }

    // C4DHostApi.
    void Print(const String& line) override { m_console.push_back(line); }
    Bool Register(const PluginRegistration& reg) override;
    Bool RegisterDescription(Int32 id, const String& resource) override;
    Bool HasDescription(Int32 type) override { return m_descriptions.count(type) != 0; }
    std::vector<DescriptionElement> DescriptionResource(Int32 type) override;
    Bool ShowInAttributeManager(Int32 mode, BaseList2D* node, Int32 flags, Int32 element) override {
        m_shown = {mode, node, flags, element};
        return node != nullptr;
    }
    /// What the attribute manager shows: the last element a plug-in asked it to show.
    struct AttributeManagerView {
        Int32 mode = 0;
        BaseList2D* node = nullptr;
        Int32 flags = 0;
        Int32 element = 0;
    };
    const AttributeManagerView& AttributeManager() const { return m_shown; }
    Bool InitResources() override;
    String ResourceString(Int32 id) override;
    BaseList2D* AllocNode(Int32 type) override;
    BaseDocument* GetActiveDocument() override { return m_active; }
    void StatusSetText(const String& text) override { m_status = text; }
    void StatusSetSpin() override {}
    void StatusSetBar(Int32 percent) override {}
    void StatusClear() override { m_status.clear(); }
    void EventAdd() override {}
    Bool ExecutePasses(BaseDocument* doc, BaseThread* bt, Bool animation, Bool expressions, Bool caches,
                       Int32 buildFlags) override;
    Bool RenameDialog(String* name) override;
    void MessageDialog(const String& text) override { m_messages.push_back(text); }
    Bool QuestionDialog(const String& text) override;
    Bool IsEscapeHeld() override { return m_escape; }
    Int64 Milliseconds() override;
    void OpenWebPage(const String& url) override { m_pages.push_back(url); }
    Bool OpenDialog(GeDialog* dialog) override;
    void CallCommand(Int32 id) override { m_hostCommands.push_back(id); }
    /// The host commands plug-ins ran, in order.
    const std::vector<Int32>& HostCommands() const { return m_hostCommands; }
    /// Dialogs opened so far, in order (a dialog opened twice is listed once).
    const std::vector<GeDialog*>& Dialogs() const { return m_dialogs; }
    Bool ThreadStarted() override;
    /// The n-th plug-in thread start from now (1 = the next one) fails, as on a system that can start no
    /// more threads; 0 turns this off.
    void FailThreadStart(Int32 n) { m_failStartAt = n == 0 ? 0 : m_threadStarts.load() + n; }
    void ThreadEnded() override { --m_runningThreads; }
    /// Plug-in threads started and not yet finished.
    Int32 RunningThreads() const { return m_runningThreads.load(); }
    void ThreadStopRequested() override;
    /// How many times plug-in threads were told to stop so far.
    Int32 ThreadStopRequests();
    /// Waits until plug-in threads were told to stop `count` times in all; false when `limit` passed.
    bool WaitForThreadStopRequests(Int32 count, std::chrono::seconds limit);
    Bool EditNode(BaseList2D* node) override {
        m_edited.push_back(node);
        return node != nullptr;
    }
    /// The nodes whose edit action plug-ins called, in order.
    const std::vector<BaseList2D*>& EditedNodes() const { return m_edited; }
    Int64 NewMarker() override { return ++m_markers; }

  private:
    void RunExpressions(BaseDocument* doc, Int32 flags);

    std::vector<std::unique_ptr<LoadedPlugin>> m_plugins;
    std::string m_loadingPath;  // the library being started, whose resources InitResources reads
    std::map<Int32, PluginRegistration> m_registrations;
    std::vector<std::unique_ptr<CommandData>> m_commands;
    std::set<Int32> m_descriptions;
    std::map<Int32, DecodedRgb<unsigned char>> m_icons;
    std::map<Int32, std::vector<DescriptionElement>> m_descriptionElements;
    AttributeManagerView m_shown;
    std::set<Int32> m_refused;
    std::set<Int32> m_refusedNodes;
    std::map<Int32, std::string> m_strings;
    std::vector<std::unique_ptr<BaseDocument>> m_documents;
    BaseDocument* m_active = nullptr;
    std::vector<std::string> m_console, m_messages, m_pages;
    std::string m_status;
    std::deque<std::string> m_renames;
    std::deque<bool> m_questions;
    bool m_escape = false;
    bool m_evaluating = false;
    Int32 m_evaluations = 0;
    std::atomic<Int32> m_runningThreads{0};
    std::atomic<Int32> m_threadStarts{0};
    std::atomic<Int32> m_failStartAt{0};
    std::mutex m_stopLock;
    std::condition_variable m_stopChanged;
    Int32 m_stopRequests = 0;
    std::vector<BaseList2D*> m_edited;
    std::atomic<Int64> m_markers{0};
    std::map<PolygonObject*, std::vector<PointKey>> m_pointKeys;
    std::vector<GeDialog*> m_dialogs;
    std::vector<Int32> m_hostCommands;
};

/// The resource folder of a plug-in library: "<library without extension>_res" beside it.
std::string ResourceFolder(const std::string& libraryPath);

}  // namespace c4dhost
