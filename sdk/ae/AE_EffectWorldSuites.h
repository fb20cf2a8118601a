// Effect-side suites over worlds: the "PF World Suite" (new, dispose, pixel format) and the
// "PF World Transform Suite" (rectangle transfer with a composite mode).
#pragma once

#include "ae/AE_Effect.h"
#include "ae/AE_EffectUI.h"

/// The pixel format of a world, a four-character code.
using PF_PixelFormat = A_long;
enum : PF_PixelFormat {
    PF_PixelFormat_INVALID = 0,
    /// 8 bits per channel: 'argb'.
    PF_PixelFormat_ARGB32 = 0x61726762,
    /// 16 bits per channel (0 to 32768): 'ae16'.
    PF_PixelFormat_ARGB64 = 0x61653136,
    /// 32-bit float channels: 'ae32'.
    PF_PixelFormat_ARGB128 = 0x61653332,
};

struct PF_WorldSuite2 {
    static constexpr const char* kName = "PF World Suite";
    static constexpr A_long kVersion = 2;
    /// A new world of the format; cleared to 0 when clear_pixB is set.
    PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long widthL, A_long heightL, PF_Boolean clear_pixB,
                          PF_PixelFormat pixel_format, PF_EffectWorld* worldP);
    PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP);
    /// The format of any world the host handed out or made; an error for a record the host does not know.
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP);
};

/// Transfer modes of the composite mode. Only these are served by the host here.
using PF_TransferMode = A_long;
enum : PF_TransferMode {
    /// The source replaces the destination.
    PF_Xfer_COPY = 1,
    /// The source over the destination.
    PF_Xfer_IN_FRONT = 2,
    /// Removes the destination where the source is opaque: destination alpha times (1 - source alpha).
    PF_Xfer_MULTIPLY_NOT_ALPHA = 19,
    /// Adds the source's alpha to the destination's (capped at 1), colours mixed by their alphas.
    PF_Xfer_ALPHA_ADD = 22,
};

/// How a transfer composites: `opacity` (0 to 255) serves 8-bit worlds, `opacitySu` (0 to 32768, the
/// 16-bit channel scale) serves 16-bit and float worlds.
struct PF_CompositeMode {
    PF_TransferMode xfer;
    A_long rand_seed;
    A_u_char opacity;
    PF_Boolean rgb_only;
    A_u_short opacitySu;
};

using PF_Quality = A_long;
enum : PF_Quality { PF_Quality_LO = 0, PF_Quality_HI = 1 };
using PF_ModeFlags = A_long;
enum : PF_ModeFlags { PF_MF_Alpha_PREMUL = 0, PF_MF_Alpha_STRAIGHT = 1 };
using PF_Field = A_long;
enum : PF_Field { PF_Field_FRAME = 0 };

struct PF_MaskWorld;

struct PF_WorldTransformSuite1 {
    static constexpr const char* kName = "PF World Transform Suite";
    static constexpr A_long kVersion = 1;
    /// Composites src_rec of src_world (null: the whole world) onto dst_world with its top-left corner at
    /// (dest_x, dest_y); both worlds of one depth; parts outside dst_world are cut. Masks are not served.
    PF_Err (*transfer_rect)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                            const PF_Rect* src_rec, const PF_EffectWorld* src_world,
                            const PF_CompositeMode* comp_mode, const PF_MaskWorld* mask_world0, A_long dest_x,
                            A_long dest_y, PF_EffectWorld* dst_world);
    /// Draws src_world through the matrix into dest_rect of dst_world (null: the whole world), both worlds
    /// of one depth: each destination pixel's centre is mapped into the source and sampled there (the
    /// nearest pixel at low quality, bilinear on straight colour weighted by alpha at high quality; outside
    /// the source is clear), then composited with comp_mode (copy or in front). One matrix is served;
    /// src2dst_matrix says it maps source points to destination points (else the other way). Row vectors
    /// on the left, translation in row 2. Masks are not served.
    PF_Err (*transform_world)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                              const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode,
                              const PF_MaskWorld* mask_world0, const PF_FloatMatrix* matrices,
                              A_long num_matrices, PF_Boolean src2dst_matrix, const PF_Rect* dest_rect,
                              PF_EffectWorld* dst_world);
};

/// in_data->utils->copy: copies src_r of src (null: the whole world) into dst_r of dst (null: the whole
/// world), scaling with the nearest source pixel when the sizes differ; both worlds of one depth.
using PF_WorldCopyFunc = PF_Err (*)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst,
                                    PF_Rect* src_r, PF_Rect* dst_r);
