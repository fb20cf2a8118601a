/*
 * One-line text widgets of the effect controls. At each draw a widget takes the whole current
 * area, fills the background and draws its Text() in its own colour. Each MouseDown shown asks the
 * tool host for one action, then takes the event. Path widgets show a placeholder for an empty
 * path, and the update widget shows a fixed text when the host gives no label.
 */
#include "Tavrin_CachePathECW.h"

#include "TavrinToolHost.h"
#include "ui/OX_Draw.h"
#include "ui/OX_UIGlobalData.h"
#include "ui/UIeventData.h"

namespace {

constexpr OX_RGBA kWarningColour{1.0f, 0.5f, 0.0f, 1.0f};
constexpr OX_RGBA kUpdateColour{0.3f, 1.0f, 0.3f, 1.0f};
constexpr OX_RGBA kFolderColour{1.0f, 0.3f, 0.3f, 1.0f};

std::string OrNotSet(std::string path) {
    // An empty path, including the empty answer of a host without folders, shows kFolderNotSet
    // instead.
    return path.empty() ? std::string(kFolderNotSet) : path;
}

}  // namespace

TavrinTextWidget::TavrinTextWidget(OX_UIGlobalData* globalData, const OX_RGBA& colour)
    : SimpleBox(globalData), m_colour(colour) {
    SetDraggable(false);
}

TavrinToolHost* TavrinTextWidget::Host() const {
    return GlobalData() != nullptr ? GlobalData()->toolHost : nullptr;
}

void TavrinTextWidget::Draw() {
    UITreeEventData* event = GetEventDataUIp();
    if (event == nullptr) return;
    // The widget resizes to the event's area at every draw, so it follows the area the host gives
    // it.
    SetRect(event->CurrentArea());
    event->FillRect(Rect(), kBackground);
    auto* drawing = dynamic_cast<UIeventData*>(event);
    // Text drawing needs the concrete UIeventData; otherwise only the background is drawn.
    if (drawing == nullptr) return;
    const std::string text = Text();
    OX_TextFontAndSize(*drawing, nullptr, kTextSize);
    OX_TextPlacement placement;
    placement.hAlign = 1, placement.vAlign = 3, placement.xOffset = kTextLeft;
    int height = 0, width = 0;
    // The length is passed explicitly and the text is placed inside the widget's rectangle in the
    // widget's colour.
    OX_DrawText(*drawing, text.c_str(), text.size(), Rect(), placement, &height, &width, &m_colour);
}

MPWarningParam::MPWarningParam(OX_UIGlobalData* globalData) : TavrinTextWidget(globalData, kWarningColour) {}

// The same explanation on every click; nothing else changes.
void MPWarningParam::MouseDown() {
    // The temporary string lives until the end of the full expression, so c_str stays valid during
    // ShowMessage.
    if (TavrinToolHost* host = Host()) host->ShowMessage(std::string(kExplanation).c_str());
    TakeEvent();
}

ProductUpdateCheckerParam::ProductUpdateCheckerParam(OX_UIGlobalData* globalData)
    : TavrinTextWidget(globalData, kUpdateColour) {}

std::string ProductUpdateCheckerParam::Text() {
    TavrinToolHost* host = Host();
    std::string label = host != nullptr ? host->UpdateLabel() : std::string();
    // An empty label falls back to kCheckText.
    return label.empty() ? std::string(kCheckText) : label;
}

void ProductUpdateCheckerParam::MouseDown() {
    // The event is taken even without a host, so the click never reaches anything else.
    if (TavrinToolHost* host = Host()) host->OpenDownloadPage();
    TakeEvent();
}

CachePathParam::CachePathParam(OX_UIGlobalData* globalData) : TavrinTextWidget(globalData, kFolderColour) {}

std::string CachePathParam::Text() {
    TavrinToolHost* host = Host();
    // Without a host, the empty string makes OrNotSet show the placeholder.
    return OrNotSet(host != nullptr ? host->CacheFolderPath() : std::string());
}

void CachePathParam::MouseDown() {
    // Only asks for the folder dialog; the path shown changes at a later draw, once the host
    // reports the new folder.
    if (TavrinToolHost* host = Host()) host->AskForCacheFolder();
    TakeEvent();
}

BrushPathParam::BrushPathParam(OX_UIGlobalData* globalData) : TavrinTextWidget(globalData, kFolderColour) {}

std::string BrushPathParam::Text() {
    TavrinToolHost* host = Host();
    return OrNotSet(host != nullptr ? host->BrushFolderPath() : std::string());
}

void BrushPathParam::MouseDown() {
    if (TavrinToolHost* host = Host()) host->AskForBrushFolder();
    TakeEvent();
}
