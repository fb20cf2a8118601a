// Footage items read from image files, and the "AEGP Render Options Suite" 3 and "AEGP Render Suite" 2
// that render an item at a time into a world of the asked depth and down-sample. Footage renders the same
// at every time, but for an image sequence ("uv_####.exr"), which shows its frame of the time; compositions
// cannot be rendered here (the render returns PF_Err_BAD_CALLBACK_PARAM). Render options and frame receipts
// are counted so that tests can assert each one was given back.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "aehost/ImageFiles.h"
#include "aehost/ImageSequence.h"
#include "aehost/Project.h"
#include "aehost/SuiteRegistry.h"
#include "aehost/Worlds.h"

namespace aehost {

class RenderSuites {
  public:
    RenderSuites(SuiteRegistry& registry, Worlds& worlds);
    ~RenderSuites();
    RenderSuites(const RenderSuites&) = delete;
    RenderSuites& operator=(const RenderSuites&) = delete;

    /// A footage item of the project showing the image file; throws std::runtime_error with the reader's
    /// message when the file cannot be read.
    Item& ImportFootage(Project& project, const std::string& path);
    /// Reads the image file as the pixels of an existing footage item (one of a reopened project).
    /// Throws std::runtime_error when the file cannot be read.
    void AttachFootage(Item& item, const std::string& path);
    /// The pixels of a footage item made by ImportFootage, else null; an image sequence shows its frame
    /// at the time (its first frame without one).
    const HostImage* ImageOf(const Item* item) const;
    const HostImage* ImageOf(const Item* item, const A_Time& time) const;
    /// The frames a second of an image-sequence item (24 until set), kept in the item, so that a saved
    /// project keeps it.
    void SetSequenceFrameRate(Item& item, double frameRate);
    /// Whether the item is an image sequence.
    bool IsSequence(const Item* item) const;

    /// Renders a layer with its effects at a time of the layer into an image of the world type; false when
    /// the layer has no effect to render (the composition then shows its footage).
    using LayerRenderer =
        std::function<bool(const Layer& layer, const A_Time& time, AEGP_WorldType type, HostImage& out)>;
    void SetLayerRenderer(LayerRenderer renderer) { m_layerRenderer = std::move(renderer); }

    long OutstandingOptions() const;
    long OutstandingReceipts() const;
    /// Every item a plug-in has rendered through the render suite, with the time asked, in order.
    std::vector<std::pair<const Item*, A_Time>> RenderedItems() const;

  private:
    struct Options;
    struct Receipt;
    friend struct RenderSuiteFunctions;
    void Attach(Item& item, HostImage image);
    void AttachFile(Item& item, const std::string& path);
    struct SequenceFootage {
        ImageSequence sequence;
        std::map<int, HostImage> frames;  ///< read on first use; a frame that cannot be read is left out
    };

    mutable std::mutex m_mutex;
    Worlds& m_worlds;
    LayerRenderer m_layerRenderer;
    std::map<const Item*, HostImage> m_footage;
    mutable std::map<const Item*, SequenceFootage> m_sequences;
    std::map<const Options*, std::unique_ptr<Options>> m_options;
    std::map<const Receipt*, std::unique_ptr<Receipt>> m_receipts;
    std::vector<std::pair<const Item*, A_Time>> m_rendered;
    AEGP_RenderOptionsSuite3 m_optionsSuite{};
    AEGP_RenderSuite2 m_renderSuite{};
};

}  // namespace aehost
