/*
 * Builds and draws the brush gallery. On each draw, BrushGallery sizes itself to the custom UI's
 * area and reads the gallery state from the tool host. It rebuilds its DataContainer of entries
 * when the state's stamp changes, settles the active brush, places the entries in a grid shifted
 * by the scroll bar, and draws them. Each GalleryEntry renders and caches its own preview from the
 * host's current brush values, and remakes its port bitmap only when that preview changes. Once
 * built, entry 0 is the colour entry with uid 0, and texture entries follow in the host's order.
 */
#include "Tavrin_gallery.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ui/OX_UIGlobalData.h"

namespace {

constexpr OX_RGBA kEntryFill{0.2f, 0.2f, 0.2f, 1.0f};
constexpr OX_RGBA kActiveFrame{0.0f, 0.8f, 0.0f, 1.0f};
constexpr OX_RGBA kEntryFrame{0.0f, 0.0f, 0.0f, 1.0f};
constexpr OX_RGBA kGalleryFill{0.0f, 0.0f, 0.0f, 1.0f};
constexpr OX_RGBA kGalleryFrame{0.2f, 0.2f, 0.2f, 1.0f};
constexpr OX_RGBA kCrossFill{1.0f, 1.0f, 1.0f, 1.0f};
constexpr OX_RGBA kCrossLine{0.5f, 0.0f, 0.0f, 1.0f};
constexpr std::int32_t kThumbnailInset = 2;
// Caps the preview diameter at twice the entry's inside: 2 × (50 − 4) = 92 pixels.
constexpr std::int32_t kPreviewLimit = 2 * (GalleryEntry::kSide - 2 * kThumbnailInset);
constexpr std::int32_t kCrossInset = 2;
constexpr std::int32_t kScrollBarWidth = 10;
constexpr int kRedrawNow = 2;

// Null when the element has no global data; callers check the result, or, like Rebuild, run only
// after GetStoredData has checked it.
TavrinToolHost* HostOf(const OXBaseUIElement& element) {
    OX_UIGlobalData* global = element.GlobalData();
    return global != nullptr ? global->toolHost : nullptr;
}

// Previews live in the host's worlds; a tree without a host (the element tests) keeps plain memory.
TextureMemory TexturesOf(const OX_UIGlobalData* global) {
    return global != nullptr && global->basicSuite != nullptr ? TextureMemory::Host(global->basicSuite)
                                                              : TextureMemory{};
}

// Exact comparison of all four RGBA floats; any difference, however small, counts as a new colour.
bool SameColour(const float* a, const float* b) {
    return std::equal(a, a + 4, b);
}

}  // namespace

// ---- entries ----

GalleryEntry::GalleryEntry(OX_UIGlobalData* globalData, const float colour[4])
    : SimpleBox(globalData),
      m_kind(kColourKind),
      m_tip(TexturesOf(globalData)),
      m_preview(TexturesOf(globalData)) {
    SetDraggable(false);
    // Every entry starts as a 50-pixel square at the origin until Layout moves it.
    SetRect({0, 0, kSide, kSide});
    std::copy(colour, colour + 4, m_colour);
}

GalleryEntry::GalleryEntry(OX_UIGlobalData* globalData, GalleryBrushView brush)
    : SimpleBox(globalData),
      m_kind(kTextureKind),
      m_uid(brush.uid),
      m_brush(std::move(brush)),
      m_tip(TexturesOf(globalData)),
      m_preview(TexturesOf(globalData)) {
    SetDraggable(false);
    SetRect({0, 0, kSide, kSide});
    // The tip is a side × side copy of the thumbnail pixels; it is shown before any preview
    // exists, and a preview falls back to it when the host has no full tip.
    CopyTexturePixels(m_brush.thumbnail.data(), m_brush.side, m_brush.side, m_tip);
    if (!m_brush.removable) return;
    auto cross = std::make_unique<GalleryEntryButtonRemove>(globalData, m_uid);
    // Places the cross at 50 − 2 − 10 = 38 across and 2 down, inside the top-right corner.
    cross->MoveTo(kSide - kCrossInset - GalleryEntryButtonRemove::kSide, kCrossInset);
    AddChild(std::move(cross));
}

bool GalleryEntry::Active(std::uint64_t activeBrush) const {
    // The colour entry has uid 0, so it is active exactly when the active brush is 0; a texture
    // entry matches on its uid.
    return m_kind == kColourKind ? activeBrush == 0 : m_uid == activeBrush;
}

// The tip as the brush values shape it: the colour entry in its own colour, a texture entry from its tip
// tinted by the brush colour. A large brush is rendered at twice the thumbnail's side, all lengths scaled
// alike: the thumbnail shows the shape, and a preview never costs what a 2000-pixel tip would.
BrushTextureRequest GalleryEntry::PreviewRequest(const BrushPreviewValues& values,
                                                 const TextureInfo& tip) const {
    const tavrin::BrushBlock& b = values.block;
    // A size at or below zero gives a zero diameter, and larger sizes are capped, so a 300-pixel
    // brush previews at diameter 92, radius 46.
    const float diameter = b.size > 0 ? std::min(b.size, float(kPreviewLimit)) : 0.0f;
    BrushTextureRequest r;
    // The request kind uses the same numbers as the entry kind, 1 for colour and 2 for texture; a
    // colour request carries no tip.
    r.kind = m_kind == kColourKind ? 1 : 2;
    r.brush = m_kind == kColourKind ? nullptr : &tip;
    const float* c = m_kind == kColourKind ? m_colour : values.colour;
    r.color = BrushColor{c[0], c[1], c[2], c[3]};
    r.shape.radius = diameter * 0.5f;
    // Hardness is a percentage of the radius: radius 46 at hardness 50 gives an inner radius of
    // 23.
    r.shape.innerRadius = r.shape.radius * b.hardness / 100.0f;
    r.shape.roundness = b.roundness / 100.0f;
    r.angle = b.angle;
    // Percentages become fractions from 0 to 1, and the hue in degrees below becomes a fraction of
    // a full turn.
    r.colour.tintAmount = b.tint / 100.0f;
    r.colour.tintMode = b.tintMode;
    r.colour.hue = b.hue / 360.0f;
    r.colour.saturation = b.saturation / 100.0f;
    r.colour.lightness = b.lightness / 100.0f;
    r.flipX = b.flipX;
    r.flipY = b.flipY;
    return r;
}

void GalleryEntry::UpdatePreviewBuffer() {
    TavrinToolHost* host = HostOf(*this);
    BrushPreviewValues values;
    // Without a host or brush values, the entry keeps whatever preview it already had.
    if (host == nullptr || !host->CurrentBrushValues(values)) return;
    // Equal values skip the render; a new render marks the port bitmap stale so DrawThumbnail
    // remakes it.
    if (m_preview.made && values == m_preview.values) return;
    m_preview.values = values;
    m_preview.made = true;
    m_thumbnailStale = true;
    // A texture entry's preview is made from the brush's own tip, not from its small thumbnail; the copy
    // lives only while the preview is made. The host scales the tip, as it scales its own images.
    TextureInfo fullTip(TexturesOf(GlobalData()));
    // When BrushTip fails, the thumbnail-sized m_tip stands in for the full tip.
    const bool ownTip = m_kind == kTextureKind && host->BrushTip(m_uid, fullTip);
    BrushTextureRequest request = PreviewRequest(values, ownTip ? fullTip : m_tip);
    request.hostCopy = [host](const TextureInfo& from, TextureInfo& to) {
        return host->CopyTextureScaled(from, to);
    };
    request.hostTransform = [host](const TextureInfo& from, TextureInfo& to, const PF_FloatMatrix& m) {
        return host->TransformTexture(from, to, m);
    };
    CreateBrushTexture(request, m_preview.texture);
}

// The preview scaled to the entry's inside as one port bitmap over its grey; without one (no brush values
// yet) the colour entry is a square of its colour and a texture entry shows its tip.
void GalleryEntry::DrawThumbnail(UITreeEventData& event) {
    const OX_Rect r = Rect();
    const std::int32_t inner = kSide - 2 * kThumbnailInset;
    const std::int32_t top = r.top + kThumbnailInset, left = r.left + kThumbnailInset;
    // Only texture entries fill m_tip, so a colour entry without a preview reaches the plain
    // colour square below.
    const TextureInfo& picture = m_preview.texture.Empty() ? m_tip : m_preview.texture;
    if (picture.Empty()) {
        if (m_kind == kColourKind)
            event.FillRect({top, left, top + inner - 1, left + inner - 1},
                           OX_RGBA{m_colour[0], m_colour[1], m_colour[2], m_colour[3]});
        return;
    }
    TavrinToolHost* host = HostOf(*this);
    if (host == nullptr) return;
    // The port bitmap is remade only after a preview change or when none exists; a null PortImage
    // result draws nothing now and is retried on the next draw.
    if (m_thumbnailStale || m_thumbnail == nullptr) {
        m_thumbnail = host->PortImage(picture, inner, inner);
        m_thumbnailStale = false;
    }
    if (m_thumbnail == nullptr) return;
    host->PrepareImageForDraw(*m_thumbnail);
    event.DrawImage(*m_thumbnail, {top, left, top + inner, left + inner});
}

void GalleryEntry::Draw() {
    UITreeEventData* event = GetEventDataUIp();
    if (event == nullptr || !IsVisible()) return;
    // Order matters: background, then preview, then children such as the cross over it, and the
    // frame last so the border is never covered.
    event->FillRect(Rect(), kEntryFill);
    UpdatePreviewBuffer();
    DrawThumbnail(*event);
    OXBaseUIElement::Draw();
    GalleryStateView state;
    TavrinToolHost* host = HostOf(*this);
    // Green frame when the host's active brush is this entry's; black otherwise, including when
    // there is no host or no state.
    const bool active = host != nullptr && host->GalleryState(state) && Active(state.activeBrush);
    event->FrameRect(Rect(), 2.0f, active ? kActiveFrame : kEntryFrame);
}

void GalleryEntry::MouseDown() {
    // The colour entry's uid is 0, so clicking it selects the colour brush.
    if (TavrinToolHost* host = HostOf(*this)) host->SetActiveBrushData(m_uid);
    SimpleBox::MouseDown();
    if (UITreeEventData* event = GetEventDataUIp()) event->RequestRedraw(kRedrawNow);
}

GalleryEntryButtonRemove::GalleryEntryButtonRemove(OX_UIGlobalData* globalData, std::uint64_t uid)
    : SimpleBox(globalData), m_uid(uid) {
    SetDraggable(false);
    SetRect({0, 0, kSide, kSide});
}

void GalleryEntryButtonRemove::Draw() {
    UITreeEventData* event = GetEventDataUIp();
    if (event == nullptr || !IsVisible()) return;
    const OX_Rect r = Rect();
    event->FillRect(r, kCrossFill);
    // The two diagonals, 2 pixels wide, from 2 pixels inside the corners.
    for (std::int32_t i = 2; i < kSide - 2; ++i) {
        event->FillRect({r.top + i, r.left + i, r.top + i + 1, r.left + i + 1}, kCrossLine);
        event->FillRect({r.top + i, r.right - i - 1, r.top + i + 1, r.right - i}, kCrossLine);
    }
}

void GalleryEntryButtonRemove::MouseDown() {
    SimpleBox::MouseDown();
}

void GalleryEntryButtonRemove::MouseUp() {
    // The brush is forgotten on release, not on press.
    if (TavrinToolHost* host = HostOf(*this)) host->RemoveGalleryBrush(m_uid);
    SimpleBox::MouseUp();
    if (UITreeEventData* event = GetEventDataUIp()) event->RequestRedraw(kRedrawNow);
}

// ---- the gallery ----

BrushGallery::BrushGallery(OX_UIGlobalData* globalData) : SimpleBox(globalData) {
    SetDraggable(false);
    auto entries = std::make_unique<DataContainer>(globalData);
    m_entries = entries.get();
    AddChild(std::move(entries));
    auto bar = std::make_unique<OX_VerticalScrollBar>(globalData);
    m_bar = bar.get();
    AddChild(std::move(bar));
}

TavrinToolHost* BrushGallery::Host() const {
    return HostOf(*this);
}

GalleryEntry* BrushGallery::Entry(std::int32_t i) const {
    // Returns null if child i is not a GalleryEntry; in this file the container only ever receives
    // entries.
    return dynamic_cast<GalleryEntry*>(m_entries->Child(i));
}

std::int32_t BrushGallery::Columns(std::int32_t width) {
    // A 230-pixel width gives (230 − 20) / 70 = 3 columns; any width under 90 still gets one
    // column.
    return std::max(1, (width - kMargin) / kPitch);
}

std::int32_t BrushGallery::ContentHeight(std::int32_t entries, std::int32_t columns) {
    // Rows are rounded up with at least one: 7 entries in 3 columns are 3 rows, 70 × 3 + 20 = 230,
    // and no entries still take 90.
    const std::int32_t rows = std::max(1, (entries + columns - 1) / columns);
    return kPitch * rows + kMargin;
}

// The first call makes the colour entry; true when it did.
bool BrushGallery::BuildFirstEntry(const GalleryStateView& state) {
    // Only an empty container receives the colour entry; later colour changes are handled by
    // Rebuild.
    if (m_entries->ChildCount() > 0) return false;
    m_entries->AddChild(std::make_unique<GalleryEntryColorBrush>(GlobalData(), state.colour));
    return true;
}

// Entries other than the colour entry go; a changed colour replaces the colour entry.
void BrushGallery::Rebuild(const GalleryStateView& state) {
    // Needs entry 0 to exist, which BuildFirstEntry ensures first; a replacement colour entry is
    // appended and then moved to index 0.
    if (!SameColour(Entry(0)->Colour(), state.colour)) {
        m_entries->DeleteChild(Entry(0));
        m_entries->AddChild(std::make_unique<GalleryEntryColorBrush>(GlobalData(), state.colour));
        m_entries->ReorderChild(m_entries->Child(m_entries->ChildCount() - 1), 0);
    }
    while (m_entries->ChildCount() > 1) m_entries->DeleteChild(m_entries->Child(1));
    for (GalleryBrushView& brush : Host()->GalleryBrushes())
        m_entries->AddChild(std::make_unique<GalleryEntryTexture>(GlobalData(), std::move(brush)));
}

void BrushGallery::SettleSelection(TavrinToolHost& host, const GalleryStateView& state, bool changed) {
    std::uint64_t wanted = 0;
    // A pending selection from the host wins; otherwise the active brush is re-checked only after
    // a change.
    if (!host.TakePendingBrushSelection(wanted)) {
        if (!changed) return;
        wanted = state.activeBrush;
    }
    bool found = false;
    // The search skips the colour entry at index 0 and does not run when wanted is 0. A uid with
    // no entry falls back to 0, the colour brush; for example, wanted 42 with texture uids 7 and
    // 42 keeps 42.
    for (std::int32_t i = 1; i < EntryCount() && wanted != 0 && !found; ++i)
        found = Entry(i)->Uid() == wanted;
    host.SetActiveBrushData(found ? wanted : 0);
}

void BrushGallery::GetStoredData() {
    TavrinToolHost* host = Host();
    GalleryStateView state;
    if (host == nullptr || !host->GalleryState(state)) return;
    bool changed = BuildFirstEntry(state);
    if (changed && state.activeBrush == 0) host->SetActiveBrushData(0);
    // Universal brushes are refreshed on the first build and on a reported brush-folder change;
    // either one counts as a change for SettleSelection.
    if (changed || host->TakeBrushFolderChanged()) {
        host->UpdateUniversalBrushes();
        changed = true;
    }
    // m_built forces the first rebuild even when the state's stamp equals the initial 0.
    if (!m_built || state.stamp != m_stamp) {
        m_built = true;
        m_stamp = state.stamp;
        Rebuild(state);
        changed = true;
    }
    SettleSelection(*host, state, changed);
}

void BrushGallery::Layout() {
    const OX_Rect r = Rect();
    const std::int32_t width = r.right - r.left, visible = r.bottom - r.top;
    const std::int32_t columns = Columns(width);
    const std::int32_t content = ContentHeight(EntryCount(), columns);
    m_bar->MoveTo(r.right - 1 - kScrollBarWidth, r.top);
    m_bar->SetScrollBarSize(kScrollBarWidth, visible);
    // The ratio is content over visible height, for example 230 / 150 ≈ 1.53; a zero-height view
    // gives 0.
    m_bar->SetSliderRatio(visible > 0 ? float(content) / float(visible) : 0.0f);
    // Scroll offset in pixels: content 230, visible 150 and phase 0.5 give 40.
    const std::int32_t scroll = std::int32_t(float(content - visible) * m_bar->Phase());
    // Entries are placed row by row: with 3 columns and scroll 40, entry 4 sits in column 1, row
    // 1, at left + 90 and top + 50.
    for (std::int32_t i = 0; i < EntryCount(); ++i)
        Entry(i)->MoveTo(r.left + kMargin + kPitch * (i % columns),
                         r.top + kMargin + kPitch * (i / columns) - scroll);
}

void BrushGallery::Draw() {
    UITreeEventData* event = GetEventDataUIp();
    if (event == nullptr) return;
    const OX_Rect area = event->CurrentArea();
    // The rect ends one pixel inside the area's bottom and right edges.
    SetRect({area.top, area.left, area.bottom - 1, area.right - 1});
    // Data and layout are refreshed before drawing, so the children draw at their new positions.
    GetStoredData();
    Layout();
    event->FillRect(Rect(), kGalleryFill);
    OXBaseUIElement::Draw();
    event->FrameRect(Rect(), 2.0f, kGalleryFrame);
}
