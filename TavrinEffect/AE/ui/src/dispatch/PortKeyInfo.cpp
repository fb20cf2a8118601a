/*
 * Copies UI port state into a KeyInfo: a flag marking it as made by a UI event, and the brush
 * colour's four channels, red to alpha, with the opacity.
 */
#include "ui/PortKeyInfo.h"

#include "shell/KeyInfo.h"
#include "ui/TavrinPortData.h"

void MarkUIEventKeyInfo(KeyInfo& key) {
    key.madeByUIEvent = 1;
}

void TakePortBrush(const TavrinPortData& data, KeyInfo& key) {
    key.brushColor[0] = data.brushColor.red;
    key.brushColor[1] = data.brushColor.green;
    key.brushColor[2] = data.brushColor.blue;
    key.brushColor[3] = data.brushColor.alpha;
    key.opacity = data.opacity;
}
