// The brush gallery of the effect controls ("Brushes"): a scrolling grid of 50-pixel entries, the colour
// brush first, then the instance's texture brushes. A click selects an entry's brush; the cross of a
// removable entry forgets its brush. The entries are rebuilt from the instance's brush records whenever
// their stamp changes, never stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "TavrinToolHost.h"
#include "brush/BrushTexture.h"
#include "ui/DataContainer.h"
#include "ui/OX_VerticalScrollBar.h"
#include "ui/SimpleBox.h"

/// The preview cache of an entry: the tip it rendered and the brush values it rendered it from.
struct BrushTextureInfo {
    explicit BrushTextureInfo(TextureMemory memory) : texture(memory) {}
    TextureInfo texture;
    BrushPreviewValues values;
    bool made = false;  ///< values hold what texture was rendered from
};

/// One brush of the gallery, 50 x 50 pixels: the colour entry or a texture entry (the two kinds below).
class GalleryEntry : public SimpleBox {
  public:
    static constexpr std::int32_t kSide = 50;
    static constexpr std::int32_t kColourKind = 1;
    static constexpr std::int32_t kTextureKind = 2;

    std::string_view GetSelfName() const override { return "GalleryEntry"; }

    void Draw() override;
    /// Selects the entry's brush.
    void MouseDown() override;

    std::int32_t Kind() const { return m_kind; }
    std::uint64_t Uid() const { return m_uid; }
    const float* Colour() const { return m_colour; }
    /// Whether this entry's brush is the active one.
    bool Active(std::uint64_t activeBrush) const;
    /// Renders the preview from the brush values now (the colour entry in its own colour, a texture entry
    /// from its tip tinted by the brush colour); unchanged values keep the preview as it is.
    void UpdatePreviewBuffer();
    const TextureInfo& Preview() const { return m_preview.texture; }

  protected:
    /// The colour entry (uid 0) in the gallery colour.
    GalleryEntry(OX_UIGlobalData* globalData, const float colour[4]);
    /// A texture entry with its thumbnail; a removable one carries a cross.
    GalleryEntry(OX_UIGlobalData* globalData, GalleryBrushView brush);

  private:
    void DrawThumbnail(UITreeEventData& event);
    BrushTextureRequest PreviewRequest(const BrushPreviewValues& values, const TextureInfo& tip) const;

    std::int32_t m_kind;
    std::uint64_t m_uid = 0;
    float m_colour[4]{1, 1, 1, 1};
    GalleryBrushView m_brush;
    TextureInfo m_tip;  ///< a texture entry's tip, from its thumbnail
    BrushTextureInfo m_preview;
    std::unique_ptr<OXLD_GraphicPortBitmap> m_thumbnail;  ///< the picture as drawn, remade when it changes
    bool m_thumbnailStale = true;
};

/// The first entry: the plain colour brush, drawn in the gallery colour.
class GalleryEntryColorBrush final : public GalleryEntry {
  public:
    GalleryEntryColorBrush(OX_UIGlobalData* globalData, const float colour[4])
        : GalleryEntry(globalData, colour) {}
};

/// An entry of one of the instance's texture brushes.
class GalleryEntryTexture final : public GalleryEntry {
  public:
    GalleryEntryTexture(OX_UIGlobalData* globalData, GalleryBrushView brush)
        : GalleryEntry(globalData, std::move(brush)) {}
};

/// The cross of a removable entry, 10 x 10 pixels, 2 pixels in from the entry's top-right corner.
class GalleryEntryButtonRemove final : public SimpleBox {
  public:
    static constexpr std::int32_t kSide = 10;
    GalleryEntryButtonRemove(OX_UIGlobalData* globalData, std::uint64_t uid);
    std::string_view GetSelfName() const override { return "GalleryEntryButtonRemove"; }
    void Draw() override;
    void MouseDown() override;
    /// Forgets the brush. The entry (and this cross) goes at the gallery's next rebuild, never inside the
    /// cross's own event.
    void MouseUp() override;

  private:
    std::uint64_t m_uid;
};

class BrushGallery final : public SimpleBox {
  public:
    static constexpr std::int32_t kPitch = 70;   ///< entry spacing
    static constexpr std::int32_t kMargin = 20;  ///< before the first column and row, and below the last

    explicit BrushGallery(OX_UIGlobalData* globalData);
    std::string_view GetSelfName() const override { return "BrushGallery"; }

    /// Rebuilds the entries when the instance's brushes changed and settles the selection.
    void GetStoredData();
    void Draw() override;

    /// Columns of a gallery `width` pixels wide: max(1, (width - 20) / 70).
    static std::int32_t Columns(std::int32_t width);
    /// Content height of `entries` entries in `columns` columns: 70 rows + 20.
    static std::int32_t ContentHeight(std::int32_t entries, std::int32_t columns);

    std::int32_t EntryCount() const { return m_entries->ChildCount(); }
    GalleryEntry* Entry(std::int32_t i) const;
    OX_VerticalScrollBar& ScrollBar() const { return *m_bar; }

  private:
    TavrinToolHost* Host() const;
    bool BuildFirstEntry(const GalleryStateView& state);
    void Rebuild(const GalleryStateView& state);
    void SettleSelection(TavrinToolHost& host, const GalleryStateView& state, bool changed);
    void Layout();

    bool m_built = false;
    std::uint64_t m_stamp = 0;
    DataContainer* m_entries = nullptr;
    OX_VerticalScrollBar* m_bar = nullptr;
};
