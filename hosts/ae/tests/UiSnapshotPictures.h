// What the pictures of daubrix-host ui-snapshot show, for the tests of both hosts: the stroke pictures'
// stroke, layer and pasteboard, the brush cursor's outline, and the tool buttons' icons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "StrokeSnapshot.h"
#include "TavrinCompToolbox.h"
#include "TavrinToolGalleries.h"
#include "UiSnapshot.h"
#include "aehost/ImageFiles.h"
#include "shell/TavrinToolIcons.h"

inline constexpr PF_Point kSnapshotCursorInWindow{
    aehost::kSnapshotCompOrigin.h + aehost::kSnapshotCursorPoint.h,
    aehost::kSnapshotCompOrigin.v + aehost::kSnapshotCursorPoint.v};

// The orange of the brush cursor's outline among the picture's pixels within `reach` of (cx, cy).
inline int OrangeAround(const aehost::HostImage& image, A_long cx, A_long cy, A_long reach) {
    int orange = 0;
    for (A_long y = std::max(cy - reach, 0); y < std::min(cy + reach, image.height); ++y)
        for (A_long x = std::max(cx - reach, 0); x < std::min(cx + reach, image.width); ++x) {
            const unsigned char* p =
                &image.pixels[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
            orange += p[1] == 255 && p[2] >= 120 && p[2] <= 135 && p[3] == 0;  // alpha, red, green, blue
        }
    return orange;
}

inline aehost::HostImage ReadPicture(const std::filesystem::path& path) {
    aehost::ImageReadResult read = aehost::ReadImageFile(path.string());
    EXPECT_EQ(read.error, "") << path;
    EXPECT_EQ(read.image.type, AEGP_WorldType_8) << path;
    return std::move(read.image);
}

// The picture's colour at the composition point of the stroke pictures, as alpha, red, green, blue.
inline PF_Pixel AtCompPoint(const aehost::HostImage& image, double x, double y) {
    const auto wx = std::size_t(aehost::kSnapshotCompOrigin.h + A_long(x));
    const auto wy = std::size_t(aehost::kSnapshotCompOrigin.v + A_long(y));
    const unsigned char* p = &image.pixels[(wy * std::size_t(image.width) + wx) * 4];
    return {p[0], p[1], p[2], p[3]};
}

inline bool Near(const PF_Pixel& a, const PF_Pixel& b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// How far the composition point lies from the stroke's path.
inline double DistanceToStroke(double x, double y) {
    double nearest = 1e9;
    for (std::size_t i = 0; i + 1 < aehost::kSnapshotStrokePoints; ++i) {
        const PF_Point a = aehost::kSnapshotStrokePath[i], b = aehost::kSnapshotStrokePath[i + 1];
        const double dx = b.h - a.h, dy = b.v - a.v;
        const double t = std::clamp(((x - a.h) * dx + (y - a.v) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(x - a.h - t * dx, y - a.v - t * dy));
    }
    return nearest;
}

// The stroke's colour along its path, the layer's plate away from it, the grey pasteboard round both.
inline void ExpectStrokeOverLayer(const aehost::HostImage& image) {
    // A missing or cut picture fails here, before a point below reads past its pixels.
    ASSERT_GT(image.width, aehost::kSnapshotCompOrigin.h + aehost::kSnapshotCompWidth + 20);
    ASSERT_GT(image.height, aehost::kSnapshotCompOrigin.v + aehost::kSnapshotCompHeight + 20);
    ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * std::size_t(image.height) * 4);
    const unsigned char* c = aehost::kSnapshotStrokeColour;
    const PF_Pixel strokeColour{255, c[0], c[1], c[2]};
    for (std::size_t i = 0; i + 1 < aehost::kSnapshotStrokePoints; ++i)
        for (const double along : {0.0, 0.25, 0.5, 0.75}) {  // the brush's smoothing trails the end
            const PF_Point a = aehost::kSnapshotStrokePath[i], b = aehost::kSnapshotStrokePath[i + 1];
            const double x = a.h + along * (b.h - a.h), y = a.v + along * (b.v - a.v);
            EXPECT_TRUE(Near(AtCompPoint(image, x, y), strokeColour, 24))
                << "the stroke at " << x << ", " << y;
        }
    int plate = 0;
    for (int y = 2; y < aehost::kSnapshotCompHeight; y += 8)
        for (int x = 2; x < aehost::kSnapshotCompWidth; x += 8) {
            const bool nearCursor =
                std::hypot(x - aehost::kSnapshotCursorPoint.h, y - aehost::kSnapshotCursorPoint.v) <
                aehost::kSnapshotBrushSize;
            if (DistanceToStroke(x, y) < aehost::kSnapshotBrushSize || nearCursor) continue;
            EXPECT_TRUE(Near(AtCompPoint(image, x, y), aehost::SnapshotPlateAt(x, y), 1))
                << "the layer at " << x << ", " << y;
            ++plate;
        }
    EXPECT_GT(plate, 500);
    const PF_Pixel grey{255, 128, 128, 128};
    EXPECT_TRUE(Near(AtCompPoint(image, aehost::kSnapshotCompWidth + 20, 10), grey, 1)) << "the pasteboard";
    EXPECT_TRUE(Near(AtCompPoint(image, 10, aehost::kSnapshotCompHeight + 20), grey, 1)) << "the pasteboard";
}

// The cursor's outline round the pointer at rest, nowhere else over the composition, and the middle left
// to the brush's stamp.
inline void ExpectBrushCursorAtRest(const aehost::HostImage& image) {
    ExpectStrokeOverLayer(image);
    const A_long reach = aehost::kSnapshotBrushSize / 2 + 4;
    const int aroundPointer =
        OrangeAround(image, kSnapshotCursorInWindow.h, kSnapshotCursorInWindow.v, reach);
    EXPECT_GT(aroundPointer, 2 * aehost::kSnapshotBrushSize) << "the outline round the pointer";
    EXPECT_EQ(OrangeAround(image, 300, 160, 160), aroundPointer) << "no outline elsewhere";
    EXPECT_EQ(OrangeAround(image, kSnapshotCursorInWindow.h, kSnapshotCursorInWindow.v, 3), 0)
        << "the outline leaves the middle to the stamp";
}

// A square tool button in a picture, and a point beside it where the panel under it shows.
struct ButtonInPicture {
    A_long left, top, side;
    A_long besideX, besideY;
};

// The composition window's toolbox at the window's top left corner: its groups of 4, 2, 3 and 4 buttons
// stacked below the title strip, each button left of the group's margin.
inline std::vector<ButtonInPicture> ToolboxButtons() {
    using Group = TavrinCompToolGroup;
    std::vector<ButtonInPicture> buttons;
    A_long groupTop = TavrinCompToolbox::kFirstGroupY;
    for (const int count : {4, 2, 3, 4}) {
        for (int i = 0; i < count; ++i) {
            const A_long top = groupTop + Group::kFirstButtonY + i * Group::kButtonStep;
            buttons.push_back({Group::kButtonX, top, Group::kButtonSize, Group::kButtonX - 3, top + 15});
        }
        groupTop += Group::kFirstButtonY + (count - 1) * Group::kButtonStep + Group::kBelowLastButton;
    }
    return buttons;
}

// A tool gallery's `count` buttons of `side` pixels in a row, in the panel at the window's top left.
inline std::vector<ButtonInPicture> GalleryButtons(int count, A_long side) {
    std::vector<ButtonInPicture> buttons;
    for (int i = 0; i < count; ++i) {
        const A_long left = ToolGallery::kGap + i * (side + ToolGallery::kGap);
        buttons.push_back({left, ToolGallery::kGap, side, left - 2, ToolGallery::kGap + side / 2});
    }
    return buttons;
}

// How many of the button's pixels differ clearly from the panel beside it: an empty button (no icon)
// shows only the panel, and at most the 2-pixel frame of the selected tool.
inline int PixelsUnlikeThePanel(const aehost::HostImage& image, const ButtonInPicture& button) {
    const auto at = [&](A_long x, A_long y) {
        return &image.pixels[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
    };
    const unsigned char* panel = at(button.besideX, button.besideY);
    int unlike = 0;
    for (A_long y = button.top; y < std::min<A_long>(button.top + button.side, image.height); ++y)
        for (A_long x = button.left; x < std::min<A_long>(button.left + button.side, image.width); ++x) {
            const unsigned char* p = at(x, y);
            int most = 0;
            for (int c = 1; c < 4; ++c) most = std::max(most, std::abs(int(p[c]) - int(panel[c])));
            unlike += most > 12;
        }
    return unlike;
}

// The buttons that lie whole inside the picture: a window lower than the toolbox shows its top buttons.
inline std::vector<ButtonInPicture> ButtonsWithin(const aehost::HostImage& image,
                                                  std::vector<ButtonInPicture> buttons) {
    std::erase_if(buttons, [&](const ButtonInPicture& button) {
        return button.left + button.side > image.width || button.top + button.side > image.height;
    });
    return buttons;
}

// Each of the buttons shows its icon in the picture `file`.
inline void ExpectButtonsShowTheirIcons(const aehost::HostImage& image,
                                        const std::vector<ButtonInPicture>& buttons,
                                        const std::string& file) {
    ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * std::size_t(image.height) * 4) << file;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const ButtonInPicture& button = buttons[i];
        EXPECT_GT(PixelsUnlikeThePanel(image, button), button.side * button.side / 2)
            << file << ": button " << i << " shows no icon";
    }
}

// Every tool button of the snapshot's composition window and tool galleries shows its icon.
inline void ExpectEveryToolButtonShowsItsIcon(const std::filesystem::path& snapshotFolder) {
    const struct {
        const char* file;
        std::vector<ButtonInPicture> buttons;
    } pictures[] = {
        {aehost::kCompositionSnapshot, ToolboxButtons()},
        {aehost::kPaintToolsSnapshot, GalleryButtons(3, kEffectControlsIconSide)},
        {aehost::kGlimmetPaintToolsSnapshot, GalleryButtons(2, kEffectControlsIconSide)},
    };
    for (const auto& picture : pictures)
        ExpectButtonsShowTheirIcons(ReadPicture(snapshotFolder / picture.file), picture.buttons,
                                    picture.file);
}

// How many pixels inside the button (within its selection frame) differ from the same pixels of `other`.
inline int PixelsUnlike(const aehost::HostImage& image, const aehost::HostImage& other,
                        const ButtonInPicture& button) {
    const auto inset = A_long(TavrinBaseButton::kSelectedFrameWidth);
    int unlike = 0;
    for (A_long y = button.top + inset; y < button.top + button.side - inset; ++y)
        for (A_long x = button.left + inset; x < button.left + button.side - inset; ++x) {
            const std::size_t at = (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4;
            const std::size_t there = (std::size_t(y) * std::size_t(other.width) + std::size_t(x)) * 4;
            for (int c = 1; c < 4; ++c)
                if (std::abs(int(image.pixels[at + c]) - int(other.pixels[there + c])) > 2) {
                    ++unlike;
                    break;
                }
        }
    return unlike;
}

// The toolbox buttons the stroke pictures' window shows (its top ones) show their icons, as the
// composition window's picture shows them when it is given: the window is drawn many times while the
// stroke plays, and each draw shows the icons.
inline void ExpectStrokePicturesShowToolIcons(const std::filesystem::path& snapshotFolder,
                                              const aehost::HostImage* composition = nullptr) {
    for (const char* file : {aehost::kStrokePreviewSnapshot, aehost::kBrushCursorSnapshot}) {
        const aehost::HostImage image = ReadPicture(snapshotFolder / file);
        const std::vector<ButtonInPicture> buttons = ButtonsWithin(image, ToolboxButtons());
        EXPECT_GE(buttons.size(), 4u) << file << ": the toolbox's first group at least";
        ExpectButtonsShowTheirIcons(image, buttons, file);
        if (composition == nullptr) continue;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(PixelsUnlike(image, *composition, buttons[i]), 0)
                << file << ": button " << i << " unlike the composition window's";
    }
}
