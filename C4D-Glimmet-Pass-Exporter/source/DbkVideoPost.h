// The video post: renders the passes of every enabled buffer after the frame, and serves as the
// exporter's control panel in the render settings.
#pragma once

#include <memory>
#include <vector>

#include "c4d/c4d_plugin.h"

namespace dbk {

class DbkErrorDialog;

/// One allocated pair of pass buffers.
struct BufferIds {
    String name;
    Int32 id = 0;
    Int32 uvBufferId = 0;
    Int32 idBufferId = 0;
};

class DbkVideoPost : public VideoPostData {
  public:
    static NodeData* Alloc() { return new DbkVideoPost; }
    DbkVideoPost();
    ~DbkVideoPost() override;

    Bool Init(BaseList2D* node) override;
    Bool Read(BaseList2D* node, Int32 level) override;
    Bool Message(BaseList2D* node, Int32 type, void* data) override;
    Bool GetDDescription(BaseList2D* node, Description* description, Int32& flags) override;
    Bool GetDParameter(BaseList2D* node, Int32 id, GeData& t, Int32& flags) override;
    void AllocateBuffers(BaseVideoPost* node, Render* render, BaseDocument* doc) override;
    Int32 Execute(BaseVideoPost* node, VideoPostStruct* vps) override;

    const std::vector<BufferIds>& Buffers() const { return m_buffers; }

  private:
    Int32 RenderPasses(BaseVideoPost* node, VideoPostStruct* vps);
    Bool Command(BaseVideoPost* node, Int32 button);

    std::unique_ptr<DbkErrorDialog> m_dialog;
    std::vector<BufferIds> m_buffers;
};

bool RegisterDbkVideoPost();

/// Multipass output with the post-effect pass (and, with the saver, OpenEXR at 32 bits) in the render
/// setting `rd`, or the one holding the video post. False without a document or a render setting.
bool SetBasicRenderSettings(BaseVideoPost* node, bool withSaver, RenderData* rd, bool noImageSave);
/// Makes (or finds) the render setting that renders the passes only and makes it active.
void AddDbkRenderDataUpdate(BaseVideoPost* node);
/// The bulk operations on the exporter tags (buttons 1009, 1010, 1016, 1026).
void ForAllDbkTags(BaseDocument* doc, BaseObject* first, Int32 button, bool topLevel);
/// Selects the exporter tags of the selected objects.
void SelectTagsOfObjects(BaseDocument* doc, BaseObject* first, bool topLevel);

}  // namespace dbk
