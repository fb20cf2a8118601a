/*
 * Renders the exporter's passes as a video post. AllocateBuffers picks the buffers switched on in
 * the render settings, or one default buffer when the document has no buffer list. For each it
 * reserves a 32-bit UV and an 8-bit ID post-effect buffer, as the UV and ID switches allow.
 * Execute skips the ordinary image on the inner call when the render-image switch is off. Once the
 * render call closes, RenderPasses sends colour IDs to the tags and renders the buffers one after
 * another, each split over as many workers as the render has threads, all sharing one render_info.
 */
#include "DbkVideoPost.h"

#include "DbkErrorDialog.h"
#include "DbkHook.h"
#include "DbkPassRender.h"
#include "dbk/BufferNames.h"
#include "dbk/Ids.h"
#include "dbk/SceneWalkers.h"

namespace dbk {

namespace {

constexpr char kVideoPostDescription[] = "VPdaubrix";
constexpr char kUvPassPrefix[] = "Glimmet Pass ";
constexpr char kIdPassPrefix[] = "Glimmet ID ";
constexpr char kRenderingStatus[] = "[Daubrix]: Rendering Buffer: ";
constexpr char kNoCamera[] = "[Daubrix]: Error: No ray camera received.";
constexpr char kNoRgba[] = "[Daubrix]: Error: RGBA buffer could not be retrieved.";
constexpr char kNoThreads[] = "[Daubrix]: Error: Could not allocate render threads.";
constexpr char kNoVolumeData[] = "[Daubrix]: Error: Could not allocate Volume Data for thread ";
// Passed as the registration's disk level; Read treats containers read at level 0 specially.
constexpr Int32 kDiskLevel = 1;

// The workers of one buffer. Whatever way the render of a buffer ends, every started worker is told to
// stop (all at once, so that none renders on while another is waited for) and is waited for before the
// array goes, so no worker outlives the call that started it.
class WorkerSet {
  public:
    explicit WorkerSet(Int32 count) : m_workers(size_t(count)) {}
    ~WorkerSet() {
        for (auto& w : m_workers) w.End(false);
        WaitAll();
    }
    lambda_thread& operator[](Int32 i) { return m_workers[size_t(i)]; }
    void WaitAll() {
        for (auto& w : m_workers) w.Wait();
    }

  private:
    std::vector<lambda_thread> m_workers;
};

// A switch that was never stored reads as on, so a buffer added to the list after the video post
// was set up is rendered by default.
bool Switch(const BaseList2D* node, Int32 id) {
    return node->GetData().GetBool(id, true);
}

// The same info is reused for every buffer, so the line counter and both pass buffer pointers are
// reset first. A zero pass id comes from a pass switched off at allocation and gives a null buffer
// pointer.
Int32 RenderOneBuffer(render_info& info, const BufferIds& ids, VideoPostStruct* vps) {
    vps->vd->StatusSetText(kRenderingStatus + ids.name);
    info.nextLine = 0;
    info.buffer = ids.id;
    info.uvBuffer = ids.uvBufferId ? vps->render->GetBuffer(VPBUFFER_POSTEFFECT, ids.uvBufferId) : nullptr;
    info.idBuffer = ids.idBufferId ? vps->render->GetBuffer(VPBUFFER_POSTEFFECT, ids.idBufferId) : nullptr;
    // Zero threads would start no worker and leave the buffer unrendered, so it counts as a
    // failure.
    const Int32 threads = vps->vd->GetThreadCount();
    if (threads <= 0) {
        GePrint(kNoThreads);
        return RENDERRESULT_OUTOFMEMORY;
    }
    // Declared before the loop so that every early return below still stops and joins the workers
    // already started.
    WorkerSet workers(threads);
    for (Int32 i = 0; i < threads; ++i) {
        VolumeData* vd = vps->render->GetInitialVolumeData(i);
        if (!vd) {
            GePrint(kNoVolumeData + std::to_string(i));
            return RENDERRESULT_OUTOFMEMORY;
        }
        // info is captured by reference, which holds only because the workers are joined before
        // this function returns; vd is the volume data of thread i, captured by value.
        workers[i].SetBody([&info, vd](BaseThread* bt) { DoRender(bt, info, vd); });
        // A worker the system cannot start would leave its share of the lines unrendered.
        if (!workers[i].Start()) {
            GePrint(kNoThreads);
            return RENDERRESULT_OUTOFMEMORY;
        }
    }
    // The status bar is set full only after every worker has finished.
    workers.WaitAll();
    vps->vd->StatusSetBar(1.0);
    return RENDERRESULT_OK;
}

// Sends kMsgColorIds to the exporter tag of every object the walker visits, with a dummy Int32 as
// data; the callback returns 1 for each object.
void SendColorIds(BaseDocument* doc) {
    Int32 unused = 0;
    hierarchy_iter(doc, [&](BaseObject* op) {
        if (BaseTag* t = op->GetTag(kTagId)) t->Message(kMsgColorIds, &unused);
        return 1;
    });
}

}  // namespace

DbkVideoPost::DbkVideoPost() : m_dialog(std::make_unique<DbkErrorDialog>()) {}
DbkVideoPost::~DbkVideoPost() = default;

// Defaults: every switch on, the auto dialog not suppressed, and a reference scale of 2.0, the
// same value RenderPasses falls back to.
Bool DbkVideoPost::Init(BaseList2D* node) {
    BaseContainer* data = node->GetDataInstance();
    data->SetBool(vp::kRenderImage, true);
    data->SetBool(vp::kTraceTransparency, true);
    data->SetBool(vp::kUvPass, true);
    data->SetBool(vp::kIdPass, true);
    data->SetBool(vp::kNoAutoDialog, false);
    data->SetFloat(vp::kReferenceScale, 2.0);
    return true;
}

Bool DbkVideoPost::Read(BaseList2D* node, Int32 level) {
    // For containers read at level 0 the render-image flag is inverted: a stored true becomes
    // false, and a missing value becomes true.
    if (level == 0) {
        BaseContainer* data = node->GetDataInstance();
        data->SetBool(vp::kRenderImage, !data->GetBool(vp::kRenderImage, false));
    }
    return VideoPostData::Read(node, level);
}

// Adds one bool per buffer-list entry at kBufferSwitchBase plus the entry id, in the buffer group;
// entry id 3, for example, gets switch kBufferSwitchBase + 3. When the host asks for a single id,
// only the matching entry is added.
Bool DbkVideoPost::GetDDescription(BaseList2D* node, Description* description, Int32& flags) {
    if (!description->LoadDescription(kVideoPostId)) return false;
    if (ListViewData* list = FindBufferList(node->GetDocument())) {
        const auto single = description->GetSingleDescID();
        for (const ListViewEntry& e : list->entries) {
            const Int32 id = kBufferSwitchBase + e.id;
            if (single && *single != id) continue;
            BaseContainer bc;
            bc.SetInt32(DESC_DATATYPE, DTYPE_BOOL);
            bc.SetString(DESC_NAME, e.name);
            bc.SetString(DESC_SHORT_NAME, e.name);
            bc.SetBool(DESC_ANIMATE, false);
            description->SetParameter(id, bc, vp::kBufferGroup);
        }
    }
    flags |= DESCFLAGS_DESC_LOADED;
    return true;
}

Bool DbkVideoPost::GetDParameter(BaseList2D* node, Int32 id, GeData& t, Int32& flags) {
    // Read live from the scene hook, so it shows an empty string when the document, the hook or a
    // string value is missing.
    if (id == vp::kStatus) {
        BaseSceneHook* hook = node->GetDocument() ? node->GetDocument()->FindSceneHook(kHookId) : nullptr;
        const GeData* status = hook ? hook->GetData().GetDataPointer(hook::kStatus) : nullptr;
        t = GeData(status && status->IsString() ? status->GetString() : String());
    } else if (id >= kBufferSwitchBase && id < kBufferSwitchBase + 10000) {
        t = GeData(Switch(node, id));
    } else {
        return VideoPostData::GetDParameter(node, id, t, flags);
    }
    flags |= DESCFLAGS_GET_PARAM_GET;
    return true;
}

// Rebuilds m_buffers on each call. Without a buffer list, one buffer with id 0 and the default
// name is used. passNames is indexed in step with entries, so the pass buffer names come from
// DistinctPassNames rather than from the raw entry names.
void DbkVideoPost::AllocateBuffers(BaseVideoPost* node, Render* render, BaseDocument* doc) {
    const bool uv = Switch(node, vp::kUvPass), id = Switch(node, vp::kIdPass);
    m_buffers.clear();
    std::vector<ListViewEntry> entries;
    if (ListViewData* list = FindBufferList(doc)) {
        for (const ListViewEntry& e : list->entries)
            if (Switch(node, kBufferSwitchBase + e.id)) entries.push_back(e);
    } else {
        entries.push_back({0, GeLoadString(kStrDefaultBuffer)});
    }
    const std::vector<String> passNames = DistinctPassNames(entries);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Pass ids stay zero for a switched-off pass; RenderOneBuffer turns zero into a null
        // buffer.
        BufferIds ids{entries[i].name, entries[i].id, 0, 0};
        if (uv)
            ids.uvBufferId =
                render->AllocateBufferFX(VPBUFFER_POSTEFFECT, kUvPassPrefix + passNames[i], 32, true);
        if (id)
            ids.idBufferId =
                render->AllocateBufferFX(VPBUFFER_POSTEFFECT, kIdPassPrefix + passNames[i], 8, true);
        m_buffers.push_back(ids);
    }
}

// On the inner call with bit 1 of renderFlags set and the render-image switch off, the ordinary
// render is skipped. On the closing render call the passes are rendered. Every other call returns
// OK untouched.
Int32 DbkVideoPost::Execute(BaseVideoPost* node, VideoPostStruct* vps) {
    if (vps->vp == VIDEOPOSTCALL_INNER && vps->open && vps->vd && (vps->renderFlags & 1) &&
        !Switch(node, vp::kRenderImage)) {
        vps->vd->SkipRenderProcess();
        return RENDERRESULT_OK;
    }
    if (vps->vp == VIDEOPOSTCALL_RENDER && !vps->open && vps->vd && vps->render)
        return RenderPasses(node, vps);
    return RENDERRESULT_OK;
}

// The RGBA buffer's size sets the pass resolution. Buffers render in m_buffers order, and the
// first failure returns at once, leaving later buffers unrendered.
Int32 DbkVideoPost::RenderPasses(BaseVideoPost* node, VideoPostStruct* vps) {
    const RayCamera* camera = vps->vd->GetRayCamera();
    if (!camera) {
        GePrint(kNoCamera);
        return RENDERRESULT_OUTOFMEMORY;
    }
    VPBuffer* rgba = vps->render->GetBuffer(VPBUFFER_RGBA, 0);
    if (!rgba) {
        GePrint(kNoRgba);
        return RENDERRESULT_OUTOFMEMORY;
    }
    // Colour IDs are sent before any buffer is rendered.
    SendColorIds(node->GetDocument() ? node->GetDocument() : vps->doc);
    render_info info;
    info.call = vps;
    info.width = rgba->GetBw();
    info.height = rgba->GetBh();
    info.projection = camera->projection;
    info.traceTransparency = Switch(node, vp::kTraceTransparency);
    info.referenceScale = node->GetData().GetFloat(vp::kReferenceScale, 2.0);
    for (const BufferIds& ids : m_buffers)
        if (const Int32 result = RenderOneBuffer(info, ids, vps); result != RENDERRESULT_OK) return result;
    return RENDERRESULT_OK;
}

bool RegisterDbkVideoPost() {
    PluginRegistration reg;
    reg.kind = PluginKind::VideoPost;
    reg.id = kVideoPostId;
    reg.name = kPluginName;
    reg.info = 0;
    reg.allocator = &DbkVideoPost::Alloc;
    reg.description = kVideoPostDescription;
    reg.diskLevel = kDiskLevel;
    reg.priority = 0;
    return RegisterPlugin(reg);
}

}  // namespace dbk
