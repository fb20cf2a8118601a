// A new texture brush from the composition: the square of the brush's size around the release point
// becomes a brush of the brush store, the active brush of the instance, and a PNG file in the user's
// brush folder that the brush palette panel lists.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DataFileIO.h"
#include "PngBrush.h"
#include "TavrinEntityStore.h"
#include "TavrinHostScripts.h"
#include "brush/BrushTexture.h"
#include "foundation/OXLD_Utilities.h"
#include "shell/TavrinCompGrab.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinSessionBlock.h"
#include "shell/Tavrin_global_access.h"

namespace {

constexpr const char* kBrushFolderScript =
    "function run() { var p =  (app.settings.haveSetting(\"Daubrix\", \"Brush "
    "Palette_BrushFolderLocation\")) ? "
    "app.settings.getSetting(\"Daubrix\", \"Brush Palette_BrushFolderLocation\") : \"\"; return p; } run();";
constexpr const char* kOpenPaletteAlert =
    "alert('Please open the Brush Palette first before creating a new brush.');";
constexpr const char* kBrushNotSavedAlert =
    "alert('Daubrix could not save the new brush in the brush folder, probably because the folder is not "
    "writeable or the disk is full. The brush can be used now but will not be kept. Please check the "
    "permissions and available disk space.');";

// Every pair of backslashes becomes one.
std::string CollapseDoubleBackslashes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
    }
    return out;
}

}  // namespace

void LoadBrushPath(PF_InData* in_data) {
    std::string result;
    if (ExecuteScriptText(in_data->pica_basicP, kBrushFolderScript, result) != PF_Err_NONE || result.empty())
        return;
    const std::string folder = CollapseDoubleBackslashes(result);
    // A folder text that does not fit is refused whole: a cut path would name another folder.
    if (folder.size() >= kBrushFolderSize || folder.find('\0') != std::string::npos) return;
    LockedGlobalData global(in_data);
    if (global.Get() == nullptr) return;
    std::memcpy(global.Get()->brushFolder, folder.c_str(), folder.size() + 1);
}

std::vector<std::uint8_t> TextureToRgba(const TextureInfo& texture) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(std::size_t(texture.Width()) * std::size_t(texture.Height()) * 4);
    // Float compositions may hold values outside 0..1: they are clamped before the truncation.
    const auto byte = [](float value) { return std::uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    for (int y = 0; y < texture.Height(); ++y) {
        for (int x = 0; x < texture.Width(); ++x) {
            const PF_PixelFloat& p = texture.At(x, y);
            rgba.insert(rgba.end(), {byte(p.red), byte(p.green), byte(p.blue), byte(p.alpha)});
        }
    }
    return rgba;
}

namespace {

std::string BrushFolder(PF_InData* in_data) {
    LockedGlobalData global(in_data);
    return global.Get() != nullptr ? std::string(global.Get()->brushFolder) : std::string();
}

// A brush of the brush store holding the texture, kept in memory only (never written as a data file).
TavrinBrushData* NewTextureBrushEntity(PF_InData* in_data, const TextureInfo& texture,
                                       const char* cacheFolder) {
    LockedGlobalData global(in_data);
    TavrinBrushStore* store = global.Get() != nullptr ? global.Get()->brushStore : nullptr;
    auto* brush = store != nullptr ? static_cast<TavrinBrushData*>(store->NewItem()) : nullptr;
    if (brush == nullptr) return nullptr;
    brush->keepFile = 0;
    brush->transient = 1;
    brush->loaded = 1;
    std::snprintf(brush->cacheData.path, sizeof brush->cacheData.path, "%s", cacheFolder);
    if (!CopyTexturePixels(texture, brush->texture)) {
        store->DeleteItem(brush);
        return nullptr;
    }
    store->Add(brush);
    return brush;
}

// The new brush takes the active brush's values (or the defaults) and becomes the active brush.
void SelectNewBrush(SequenceDataVars& block, std::uint64_t uid) {
    const auto lock = LockGallery(block);
    tavrin::GalleryData& gallery = block.gallery;
    const auto active = gallery.brushParams.find(gallery.selectedBrushUID);
    tavrin::BrushParams params = active != gallery.brushParams.end() ? active->second : tavrin::BrushParams{};
    params.uid = uid;
    params.source = 0;
    params.kind = tavrin::kBrushKindTexture;
    gallery.brushParams[uid] = params;
    gallery.selectedBrushUID = uid;
    gallery.galleryStamp = OX_GenerateUID64();
    TavrinRenderData* renderData = block.renderData;
    if (renderData == nullptr || renderData == kDeadRenderData) return;
    renderData->brushKind = tavrin::kBrushKindTexture;
    renderData->activeBrushUID = renderData->galleryBrushUID = uid;
    renderData->brushChanged = 1;
    renderData->pendingBrushUID = uid;
    renderData->pendingBrushSelection = 1;
}

// The tip's PNG file is its only lasting copy: it is written as the data files are (a temporary file
// flushed to the disk, then renamed over the name), so that a full disk leaves no cut file behind.
bool SaveBrushPng(const std::string& path, const TextureInfo& texture) {
    const std::vector<std::uint8_t> rgba = TextureToRgba(texture);
    std::vector<std::uint8_t> png;
    return tavrin::EncodePng(rgba, uint32_t(texture.Width()), uint32_t(texture.Height()), png) &&
           tavrin::WriteDataFileImage(path, png) == tavrin::DataFileWriteResult::kWritten;
}

// The panel is told the file's path with forward slashes, as one script string.
void TellPanelOfBrushFile(PF_InData* in_data, std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    RunScriptOnIdleNow(in_data->pica_basicP,
                       "dbx_brush_refresh_callback(\"" + ScriptStringBody(path) + "\");");
}

}  // namespace

void MakeNewTextureFromBuffer(PF_InData* in_data, SequenceDataVars& block, const PF_LayerDef& world) {
    LoadBrushPath(in_data);
    const std::string folder = BrushFolder(in_data);
    if (folder.empty() || folder == "undefined") {
        RunScriptOnIdleNow(in_data->pica_basicP, kOpenPaletteAlert);
        return;
    }
    // An empty texture would take the whole world.
    if (block.grabTextureSize <= 0) return;
    TextureInfo texture(TextureMemory::Host(in_data->pica_basicP), block.grabTextureSize,
                        block.grabTextureSize);
    GrabTextureFromBuffer(GrabbedWorldView(world), texture, block.grabPointX, block.grabPointY);
    if (texture.Empty()) return;
    const char* cacheFolder =
        block.renderData != nullptr && block.renderData != kDeadRenderData ? block.renderData->cachePath : "";
    TavrinBrushData* brush = NewTextureBrushEntity(in_data, texture, cacheFolder);
    if (brush == nullptr) return;
    SelectNewBrush(block, brush->identifier);
    char name[32] = {};
    OX_ConvertUID64ToString(brush->identifier, name);
    const std::string path = folder + "/" + name + tavrin::kBrushTipImageExtension;
    if (!SaveBrushPng(path, texture)) {
        RunScriptOnIdleNow(in_data->pica_basicP, kBrushNotSavedAlert);
        return;
    }
    TellPanelOfBrushFile(in_data, path);
}
