// Every text the host shows for the effect's parameters: names, popup choices and labels.
#pragma once

namespace tavrin {

// Parameter names. Some names repeat in different groups (the onion-skin "Tint", "Frames", ...);
// those share one constant.
inline constexpr char kNameNone[] = "";  // group ends carry no name
// Each name must stay within kMaxParamNameLength, 31 characters, or FillHostDefinition's copy cuts
// it.
inline constexpr char kNameError[] = "Error";
inline constexpr char kNameNewVersionNotification[] = "New Version Notification";
inline constexpr char kNameFrameLocation[] = "Frame Location";
inline constexpr char kNamePaintOnTransparent[] = "Paint on Transparent";
inline constexpr char kNamePaintKeyframes[] = "Paint Keyframes";
inline constexpr char kNameFillKeyframes[] = "Fill Keyframes";
inline constexpr char kNamePaintTools[] = "Paint Tools";
inline constexpr char kNameGlimmetPaintTools[] = "Glimmet Paint Tools";
inline constexpr char kNameDrawMode[] = "Draw Mode";
inline constexpr char kNameDrawOperation[] = "Draw Operation";
inline constexpr char kNameColor[] = "Color";
inline constexpr char kNameBrush[] = "Brush";
inline constexpr char kNameShowBrushInCursor[] = "Show Brush In Cursor";
// "Query S2P" and "Query P2S" differ only in letter order; swapping the two constants swaps the
// names the host shows.
inline constexpr char kNameQueryS2P[] = "Query S2P";
inline constexpr char kNameQueryP2S[] = "Query P2S";
inline constexpr char kNameOpacity[] = "Opacity";
inline constexpr char kNameFlow[] = "Flow";
inline constexpr char kNameSize[] = "Size";
inline constexpr char kNameAngle[] = "Angle";
inline constexpr char kNameRoundness[] = "Roundness";
inline constexpr char kNameHardness[] = "Hardness";
inline constexpr char kNameSpacing[] = "Spacing";
inline constexpr char kNameAlpha[] = "Alpha";
inline constexpr char kNameFlipX[] = "Flip X";
inline constexpr char kNameFlipY[] = "Flip Y";
inline constexpr char kNameTint[] = "Tint";
inline constexpr char kNameTintMode[] = "Tint Mode";
inline constexpr char kNameHue[] = "Hue";
inline constexpr char kNameSaturation[] = "Saturation";
inline constexpr char kNameLightness[] = "Lightness";
inline constexpr char kNameDynamics[] = "Dynamics";
inline constexpr char kNameHueJitter[] = "Hue Jitter";
inline constexpr char kNameSaturationJitter[] = "Saturation Jitter";
inline constexpr char kNameLightnessJitter[] = "Lightness Jitter";
inline constexpr char kNameFlipXJitter[] = "Flip X Jitter";
inline constexpr char kNameFlipYJitter[] = "Flip Y Jitter";
// Size, opacity, count and roundness each have Control, Jitter, Fade Range and Minimum names.
// Angle has no Minimum name, and scatter has Across Axis and Along Axis names in place of a Jitter
// name.
inline constexpr char kNameSizeControl[] = "Size Control";
inline constexpr char kNameSizeJitter[] = "Size Jitter";
inline constexpr char kNameSizeFadeRange[] = "Size Fade Range";
inline constexpr char kNameMinimumSize[] = "Minimum Size";
inline constexpr char kNameAngleControl[] = "Angle Control";
inline constexpr char kNameAngleJitter[] = "Angle Jitter";
inline constexpr char kNameAngleFadeRange[] = "Angle Fade Range";
inline constexpr char kNameOpacityControl[] = "Opacity Control";
inline constexpr char kNameOpacityJitter[] = "Opacity Jitter";
inline constexpr char kNameOpacityFadeRange[] = "Opacity Fade Range";
inline constexpr char kNameMinimumOpacity[] = "Minimum Opacity";
inline constexpr char kNameScatterControl[] = "Scatter Control";
inline constexpr char kNameScatterAcrossAxis[] = "Scatter Across Axis";
inline constexpr char kNameScatterAlongAxis[] = "Scatter Along Axis";
inline constexpr char kNameScatterFadeRange[] = "Scatter Fade Range";
inline constexpr char kNameMinimumScatter[] = "Minimum Scatter";
inline constexpr char kNameCount[] = "Count";
inline constexpr char kNameCountControl[] = "Count Control";
inline constexpr char kNameCountJitter[] = "Count Jitter";
inline constexpr char kNameCountFadeRange[] = "Count Fade Range";
inline constexpr char kNameMinimumCount[] = "Minimum Count";
inline constexpr char kNameRoundnessControl[] = "Roundness Control";
inline constexpr char kNameRoundnessJitter[] = "Roundness Jitter";
// At 26 characters, this is the second-longest name here.
inline constexpr char kNameRoundnessJitterBothAxes[] = "Roundness Jitter Both Axes";
inline constexpr char kNameRoundnessFadeRange[] = "Roundness Fade Range";
inline constexpr char kNameMinimumRoundness[] = "Minimum Roundness";
inline constexpr char kNameBrushes[] = "Brushes";
inline constexpr char kNameOnionSkin[] = "Onion Skin";
inline constexpr char kNameEnable[] = "Enable";
inline constexpr char kNameBlend[] = "Blend";
inline constexpr char kNameOrder[] = "Order";
inline constexpr char kNameFrameStep[] = "Frame Step";
inline constexpr char kNamePastFrames[] = "Past Frames";
inline constexpr char kNameFrames[] = "Frames";
inline constexpr char kNameNearOpacity[] = "Near Opacity";
inline constexpr char kNameFarOpacity[] = "Far Opacity";
inline constexpr char kNameTintAmount[] = "Tint Amount";
inline constexpr char kNameFutureFrames[] = "Future Frames";
inline constexpr char kNameCurrentFrame[] = "Current Frame";
inline constexpr char kNameAdvanced[] = "Advanced";
inline constexpr char kNameRenderPaint[] = "Render Paint";
inline constexpr char kNameRenderGlue[] = "Render Glue";
inline constexpr char kNameFillTolerance[] = "Fill Tolerance";
inline constexpr char kNameFillPreviewOpacity[] = "Fill Preview Opacity";
inline constexpr char kNameUniversalBrushFolder[] = "Universal Brush Folder";
inline constexpr char kNamePaintMode[] = "Paint Mode";
inline constexpr char kNameStrokeSettings[] = "Stroke Settings";
inline constexpr char kNameStrokeMergeTime[] = "Stroke Merge Time";
inline constexpr char kNamePathSmoothing[] = "Path Smoothing";
inline constexpr char kNamePathAveraging[] = "Path Averaging";
// At 27 characters, this is the longest name, four short of the limit; the lowercase "boost" is
// shown as written.
inline constexpr char kNameTextureAntiAliasingBoost[] = "Texture Anti-aliasing boost";
inline constexpr char kNameEdgeAntiAliasing[] = "Edge Anti-aliasing";
inline constexpr char kNameGlimmetPass[] = "Glimmet Pass";
inline constexpr char kNameGlimmetId[] = "Glimmet ID";
inline constexpr char kNameLiveGlimmetLayer[] = "Live Glimmet Layer";
inline constexpr char kNameUtilities[] = "Utilities";
inline constexpr char kNameBrushPalette[] = "Brush Palette";
inline constexpr char kNameSwatchesPalette[] = "Swatches Palette";
inline constexpr char kNameLayerSelector[] = "Layer Selector";
inline constexpr char kNameEffectDataState[] = "Effect Data State";
// This is a single space, not an empty name, so the host shows a blank name. It holds the same
// text as kLabelBlank but is a separate constant.
inline constexpr char kNameFrameCacheMesser[] = " ";
// Placeholder only: the brush engine renames this parameter to the identifier of the open stroke.
inline constexpr char kNameStrokeIdentifier[] = "0";
inline constexpr char kNameEffectReset[] = "Effect reset";

// Popup choices, one text each as the host takes them.
// "Draw Mode" names three of its four values: 4 is the fill tool, set only by the tool gallery.
inline constexpr char kChoicesDrawMode[] = "Frame|Glue|Glimmet";
// "Draw Operation" names eight of its nine values.
inline constexpr char kChoicesDrawOperation[] = "Draw|Erase|Restore|Un-Paint|Expand|Contract|Stitch|Fill";
// Choices are separated by "|" and numbered from 1 in this order, matching the 1-based popup
// default, so "Tint White" is 2.
inline constexpr char kChoicesTintMode[] = "Tint Black|Tint White|Tint All";
// There are twelve choices across two joined literals. The "|" that ends the first literal
// separates "Inverted Velocity" from "Direction"; without it, the two would merge into one choice.
inline constexpr char kChoicesDynamicsControl[] =
    "None|Pen Pressure|Inverted Pen Pressure|Pen Tilt|Inverted Pen Tilt|Velocity|Inverted Velocity|"
    "Direction|Inverted Direction|Fade In|Fade Out|Fade Loop";
// There are two choices: Mix is 1 and Obscure is 2.
inline constexpr char kChoicesOnionBlend[] = "Mix|Obscure";
// There are three choices; the line break falls before the whole string, so no separator is at
// risk.
inline constexpr char kChoicesOnionOrder[] =
    "Present in front|Chronological + Present in front|Chronological";
// There are five choices, from "None" as 1 to "Fill Unmatted" as 5.
inline constexpr char kChoicesRenderPaint[] = "None|Stroke Only|Stroke & Fill|Fill only|Fill Unmatted";
// There are two choices: Fast Preview is 1 and Full Render is 2.
inline constexpr char kChoicesPaintMode[] = "Fast Preview|Full Render";
// There are three choices: Off is 1, Single pixel is 2 and Double pixel is 3.
inline constexpr char kChoicesEdgeAntiAliasing[] = "Off|Single pixel|Double pixel";

// Checkbox and button labels.
inline constexpr char kLabelBlank[] = " ";
inline constexpr char kLabelEmpty[] = "";
// The "/" is part of the label text; only popup choice strings are split on "|".
inline constexpr char kLabelShowHide[] = "Show/Hide";

}  // namespace tavrin
