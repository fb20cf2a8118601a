/*
 * Builds and tears down the per-sequence block that lives in host-provided memory. CreateSeqData
 * constructs the block in place and attaches new render data and two keyframe supervisors.
 * DeleteSeqData frees only the render data and leaves kDeadRenderData behind, so calling it again
 * frees nothing twice. DestroySeqData also runs the block's destructor but never frees the memory
 * itself. ActivateSelectedBrush reads the gallery under its lock.
 */
#include "shell/TavrinSessionBlock.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "foundation/OX_Exception.h"
#include "shell/TavrinGlobalData.h"
#include "shell/TavrinPluginPaths.h"
#include "ui/KeyframeSupervisor.h"

bool doesFolderExist(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::error_code error;
    // The bytes are reinterpreted as char8_t so the path is read as UTF-8; error_code keeps
    // is_directory from throwing.
    const auto folder = std::filesystem::path(reinterpret_cast<const char8_t*>(path));
    return std::filesystem::is_directory(folder, error);
}

SequenceDataVars* CreateSeqData(void* memory, const my_global_data& global, SPBasicSuite* basicSuite) {
    auto* renderData = new (std::nothrow) TavrinRenderData(global.frameStore, global.fillStore, basicSuite);
    // Render data is allocated before the block is placed, so a failure here leaves the caller's
    // memory untouched.
    if (renderData == nullptr) throw OX_EXCEPTION_OUT_OF_MEMORY;
    auto* block = new (memory) SequenceDataVars();
    block->renderData = renderData;
    try {
        block->paintKeysSupervisor = MakeTavrinOwned<KeyframeSupervisor, PaintKeysSupervisor>();
        block->fillKeysSupervisor = MakeTavrinOwned<KeyframeSupervisor, FillKeysSupervisor>();
    } catch (const std::bad_alloc&) {
        // If a supervisor allocation fails, the render data and the block are destroyed before the
        // exception is rethrown as out-of-memory.
        DestroySeqData(*block);
        throw OX_EXCEPTION_OUT_OF_MEMORY;
    }
    if (doesFolderExist(global.defaultCachePath.c_str()))
        CopyToFixed(renderData->cachePath, global.defaultCachePath);
    return block;
}

void DeleteSeqData(SequenceDataVars& block) {
    if (block.renderData != nullptr && block.renderData != kDeadRenderData) delete block.renderData;
    block.renderData = kDeadRenderData;
}

void DestroySeqData(SequenceDataVars& block) {
    DeleteSeqData(block);
    block.~SequenceDataVars();
}

void DestroyAllSessionBlocks(my_global_data& global) {
    if (!global.sessionMemHandler) return;
    for (const OX_SessionMem& mem : global.sessionMemHandler->AllBlocks()) {
        // A null data pointer means no block was built in that memory, so there is nothing to
        // destroy.
        if (mem.crossMem.data != nullptr) DestroySeqData(*static_cast<SequenceDataVars*>(mem.crossMem.data));
    }
}

tavrin::BrushParams& ActivateSelectedBrush(SequenceDataVars& block) {
    const auto gallery = LockGallery(block);
    const uint64_t selected = block.gallery.selectedBrushUID;
    // The first selection of a UID creates a default entry, which gets that UID.
    auto [entry, added] = block.gallery.brushParams.try_emplace(selected);
    if (added) entry->second.uid = selected;
    // After DeleteSeqData the pointer holds the sentinel, which must not be written through.
    if (block.renderData != nullptr && block.renderData != kDeadRenderData) {
        block.renderData->activeBrushUID = selected;
        block.renderData->brushChanged = 1;
    }
    return entry->second;
}
