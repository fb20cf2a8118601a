// The tool host of an effect port: what the tool buttons of its tree ask of the effect, answered over the
// port's per-event record through the host's stream, keyframe and undo calls.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "TavrinToolHost.h"
#include "shell/TavrinToolIcons.h"
#include "ui/OXLD_GraphicPortBitmap.h"

class TavrinPort;
class TavrinCompPort;
class TavrinCompBrushElement;
struct TavrinPortData;

/// Answers over the port's record, so it works only while an event of the port is prepared (the port
/// shows it to its tree only then). Host UI thread only.
class TavrinPortToolHost : public TavrinToolHost {
  public:
    explicit TavrinPortToolHost(TavrinPort& port);
    ~TavrinPortToolHost() override;

    /// How the dispatcher prepares the instance's composition port, and cleans it up, when a stroke must
    /// be ended there from outside that port's own event. Empty outside an event.
    void SetCompPortPreparation(std::function<void()> prepare, std::function<void()> cleanUp) {
        m_prepareComp = std::move(prepare);
        m_cleanUpComp = std::move(cleanUp);
    }

    double GetParamValue(int index) override;
    void SetParamValue(int index, double value) override;

    void ToolChangePreOp() override;
    void ClearClonePick() override;
    void SyncToolData() override;

    int GetKeyframeCount(int index) override;
    void StartUndoGroup() override;
    void DeleteAllKeyframes(int index) override;
    void SetEmptyFrameKeyframe(int index) override;

    void DisableCureTimeParam(bool disable) override;
    void DisableOnionskinParam(bool switchOff) override;
    void UpdateUniversalBrushes() override;
    void FrameCacheMesserUpper() override;

    void GlueWholeFrame(bool liveLayer) override;
    void DeleteGlimmet() override;
    bool HasLayer(int index) override;
    void ShowMessage(const char* text) override;

    double SecondsSinceLastMouseUp() override;
    bool StrokeOpen() override;
    double MergeTime() override;

    OXLD_GraphicPortBitmap* Icon(int index) override;

    std::string CacheFolderPath() override;
    std::string BrushFolderPath() override;
    std::string UpdateLabel() override;
    void AskForCacheFolder() override;
    void AskForBrushFolder() override;
    void OpenDownloadPage() override;

    bool GalleryState(GalleryStateView& state) override;
    bool TakeBrushFolderChanged() override;
    std::vector<GalleryBrushView> GalleryBrushes() override;
    bool CurrentBrushValues(BrushPreviewValues& values) override;
    bool TakePendingBrushSelection(std::uint64_t& uid) override;
    void SetActiveBrushData(std::uint64_t uid) override;
    void RemoveGalleryBrush(std::uint64_t uid) override;
    bool BrushTip(std::uint64_t uid, TextureInfo& tip) override;
    bool CopyTextureScaled(const TextureInfo& from, TextureInfo& to) override;
    bool TransformTexture(const TextureInfo& from, TextureInfo& to,
                          const PF_FloatMatrix& sourceToTarget) override;
    std::unique_ptr<OXLD_GraphicPortBitmap> PortImage(const TextureInfo& picture, int width,
                                                      int height) override;
    void PrepareImageForDraw(OXLD_GraphicPortBitmap& image) override;

  private:
    TavrinPortData& Data() const;
    /// True while the record holds an event's host call and effect.
    bool InEvent() const;
    /// The composition port of the same instance and its brush element, or null.
    TavrinCompPort* CompPort() const;
    TavrinCompBrushElement* Brush() const;

    TavrinPort& m_port;
    std::function<void()> m_prepareComp;
    std::function<void()> m_cleanUpComp;
    /// The icons as port bitmaps, made on first use; a missing or empty icon stays null.
    std::array<std::unique_ptr<OXLD_GraphicPortBitmap>, kToolIconCount> m_icons;
};
