// A host set up as a user's session with paint: the monitor, the four import plug-ins and the effect,
// instances on layers, frame paint made through the shared suite and keyed on an instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TavrinEntityStore.h"
#include "aehost/AeHost.h"

namespace monitortest {

/// The four import plug-ins' file names.
inline constexpr const char* kParserPluginNames[] = {"Daubrix_parser_frame", "Daubrix_parser_fill",
                                                     "Daubrix_parser_glue", "Daubrix_parser_brush"};

/// Loads the four import plug-ins; returns the first entry-point error.
PF_Err LoadParsers(aehost::AeHost& host);
/// Loads the effect and runs global and parameter setup.
aehost::EffectModule& LoadDaubrixEffect(aehost::AeHost& host);
/// A new layer of the object type (0 an image layer, 3 text, 4 shape) on a fresh source, with the effect.
aehost::EffectInstance* ApplyOnNewLayer(aehost::AeHost& host, aehost::EffectModule& effect,
                                        aehost::Comp& comp, A_long objectType = 0);
/// Makes the current value of the instance's "Paint Keyframes" (or another keyframe stream) name uid.
void KeyPaint(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
              A_long paramIndex, uint64_t uid);
/// Makes the instance's "Effect Data State" name uid as its glimmet paint.
void ShowGlimmetPaint(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
                      uint64_t uid);
/// Frames per second of the keyframe times the tests use.
inline constexpr A_u_long kKeyTimeScale = 24;
/// Inserts a keyframe at the frame (layer time) of the instance's keyframe stream naming uid, through the
/// host's Keyframe suite as the effect keys a stroke.
void KeyPaintAt(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
                A_long paramIndex, uint64_t uid, A_long frame);
/// Deletes the keyframe at the frame through the host's Keyframe suite (a failure when none lies there).
void DeleteKeyAt(aehost::AeHost& host, aehost::EffectModule& effect, aehost::EffectInstance& instance,
                 A_long paramIndex, A_long frame);
/// The payload of frame paint with `count` distinct samples on a 64 x 48 layer.
std::vector<uint8_t> FramePayload(int32_t count);
/// The payload of glimmet paint without samples.
std::vector<uint8_t> GlimmetPayload();
/// The payload of a fill with `count` samples on a 16 x 16 layer.
std::vector<uint8_t> FillPayload(int32_t count);
/// Paint of the store's kind made through the suite as a stroke makes it (keep-file clear), listed, not
/// yet stored.
TavrinEntityData* MakePaint(TavrinEntityStore& store, SPBasicSuite* basic,
                            const std::vector<uint8_t>& payload);
/// MakePaint with FramePayload(count).
TavrinEntityData* MakeFramePaint(TavrinEntityStore& store, SPBasicSuite* basic, int32_t count);
/// The monitor's store of a kind (through the shared suite).
TavrinEntityStore* MonitorStore(SPBasicSuite* basic, int kind);
/// The footage items in folders of the name (any depth), in item order.
std::vector<aehost::Item*> FootageIn(aehost::Project& project, const std::string& folderName);

}  // namespace monitortest
