// A small tree drawn through a port onto a host window (DRAWBOT rasterized with Cairo), compared with a
// reference picture. On a mismatch the actual picture and a side-by-side of expected and actual are
// written to the test folder.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "PortTestSupport.h"
#include "aehost/UiWindows.h"
#include "ui/OXLD_GraphicPortBitmap.h"
#include "ui/OX_Draw.h"
#include "ui/SimpleBox.h"
#include "ui/SimpleCircle.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
const std::string kReference =
    std::string(DAUBRIX_SOURCE_DIR) + "/TavrinEffect/AE/ui/tests/data/ref/small_tree_160x120.png";
// Per-channel difference that counts a pixel as different, the share of such pixels allowed, and the
// largest difference allowed anywhere (antialiasing may differ between Cairo builds).
constexpr int kPixelThreshold = 12;
constexpr double kAllowedShare = 0.01;
constexpr int kHardLimit = 96;

// A panel that fills its rectangle with a shaded grey and draws two images: an opaque orange square and
// a half-transparent blue one over it.
class Panel : public OXBaseUIElement {
  public:
    explicit Panel(OX_UIGlobalData* globalData) : OXBaseUIElement(globalData) {}
    void Draw() override {
        auto& data = static_cast<UIeventData&>(*GetEventDataUIp());
        OX_FillRectRoundShade(data, Rect(), {0.35f, 0.35f, 0.4f, 1}, 24, false, true);
        m_orange.reset(CreatePortImageFromColor(data, {1, 0.5f, 0, 1}, 24, 24));
        m_blue.reset(CreatePortImageFromColor(data, {0, 0.3f, 1, 0.5f}, 24, 24));
        if (m_orange) data.DrawImage(*m_orange, {80, 100, 104, 124});
        if (m_blue) data.DrawImage(*m_blue, {92, 112, 116, 136});
        OX_FillElipse(data, {70, 20, 100, 60}, &kPink);
        OX_MoveTo(data, 5, 110);
        OX_LineTo(data, 150, 110, 2, &kWhite);
        OXBaseUIElement::Draw();
        // The images are objects of this draw event's supplier.
        m_orange.reset();
        m_blue.reset();
    }

  private:
    static constexpr OX_RGBA kPink{1, 0.4f, 0.7f, 1};
    static constexpr OX_RGBA kWhite{1, 1, 1, 1};
    std::unique_ptr<OXLD_GraphicPortBitmap> m_orange;
    std::unique_ptr<OXLD_GraphicPortBitmap> m_blue;
};

class TreePort : public OXLD_EffectUIPort {
  public:
    TreePort() {
        auto root = std::make_unique<Panel>(&GlobalData());
        root->SetRect({0, 0, kHeight - 1, kWidth - 1});
        auto box = std::make_unique<SimpleBox>(&GlobalData());
        box->SetRect({10, 10, 50, 60});
        auto hovered = std::make_unique<SimpleBox>(&GlobalData());
        hovered->SetRect({60, 10, 95, 60});
        auto circle = std::make_unique<SimpleCircle>(&GlobalData());
        circle->SetRect({15, 110, 55, 150});
        root->AddChild(std::move(box));
        root->AddChild(std::move(hovered));
        root->AddChild(std::move(circle));
        SetRoot(std::move(root));
    }
};

std::vector<unsigned char> SideBySide(const std::vector<unsigned char>& a,
                                      const std::vector<unsigned char>& b) {
    std::vector<unsigned char> out(static_cast<std::size_t>(kWidth) * 2 * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        std::copy_n(&a[y * kWidth * 4], kWidth * 4, &out[(y * 2 * kWidth) * 4]);
        std::copy_n(&b[y * kWidth * 4], kWidth * 4, &out[(y * 2 * kWidth + kWidth) * 4]);
    }
    return out;
}

// The host, an effect-controls window and the records of an event, for drawing through a port.
struct DrawHost {
    aehost::AeHost host;
    aehost::UiHost ui{host};
    aehost::UiWindow& window = ui.OpenWindow(PF_Window_EFFECT, kWidth, kHeight);
    PF_InData in = MakeIn(host);
    PF_OutData out{};
    FakePlatformInput input;
    UIGlobalSetupData setup{&input};

    static PF_InData MakeIn(aehost::AeHost& host) {
        PF_InData in{};
        in.pica_basicP = host.Basic();
        in.utils = host.Utils();
        in.time_scale = 1;
        return in;
    }
};

TEST(UiDrawPng, SmallTreeMatchesTheReferencePicture) {
    DrawHost context;
    auto& [host, ui, window, in, out, input, setup] = context;
    window.Clear(0, 0, 0);
    TreePort port;
    PF_EventExtra draw = ui.MakeEvent(window, PF_Event_DRAW);
    window.mouse = {30, 75};
    // The pointer is over the second box: it draws in the hover colour.
    port.EventData().windowPoint = {30, 75};
    ui.BeginDraw(&window);
    ASSERT_EQ(DispatchHostEvent(port, &in, &out, &draw, &setup), PortDispatch::kDispatched);
    ui.BeginDraw(nullptr);
    EXPECT_EQ(ui.LiveObjects(), 0);
    EXPECT_EQ(host.Suites().Outstanding(), 0);
    EXPECT_EQ(port.EventData().kind, kUIEventDraw);

    const std::vector<unsigned char> actual = window.Rgba();
    const std::string actualPath = std::string(DAUBRIX_TEST_DIR_OUT) + "/small_tree_160x120.actual.png";
    lodepng::encode(actualPath, actual, kWidth, kHeight);
    std::vector<unsigned char> expected;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(expected, w, h, kReference), 0u) << "reference missing: " << kReference;
    ASSERT_EQ(w, static_cast<unsigned>(kWidth));
    ASSERT_EQ(h, static_cast<unsigned>(kHeight));
    int different = 0, worst = 0;
    for (std::size_t i = 0; i < actual.size(); i += 4) {
        int diff = 0;
        for (int c = 0; c < 4; ++c) diff = std::max(diff, std::abs(actual[i + c] - expected[i + c]));
        worst = std::max(worst, diff);
        different += diff > kPixelThreshold;
    }
    const double share = static_cast<double>(different) / (kWidth * kHeight);
    if (share > kAllowedShare || worst > kHardLimit) {
        lodepng::encode(std::string(DAUBRIX_TEST_DIR_OUT) + "/small_tree_160x120.expected_actual.png",
                        SideBySide(expected, actual), kWidth * 2, kHeight);
    }
    EXPECT_LE(share, kAllowedShare) << "see " << actualPath;
    EXPECT_LE(worst, kHardLimit) << "see " << actualPath;
}

// An element that keeps its picture's pixels across draws, as the toolbox keeps its icons: each draw
// gets a drawing object of its own, released when the draw ends.
class KeptPicture : public OXBaseUIElement {
  public:
    explicit KeptPicture(OX_UIGlobalData* globalData) : OXBaseUIElement(globalData) {}
    void Draw() override {
        auto& data = static_cast<UIeventData&>(*GetEventDataUIp());
        if (!m_picture) m_picture.reset(CreatePortImageFromColor(data, {0, 1, 0, 1}, 8, 8));
        if (m_picture && m_picture->ImageForThisDraw(data) != nullptr)
            data.DrawImage(*m_picture, {4, 4, 12, 12});
    }

  private:
    std::unique_ptr<OXLD_GraphicPortBitmap> m_picture;
};

class KeptPicturePort : public OXLD_EffectUIPort {
  public:
    KeptPicturePort() {
        auto root = std::make_unique<KeptPicture>(&GlobalData());
        root->SetRect({0, 0, kHeight - 1, kWidth - 1});
        SetRoot(std::move(root));
    }
};

TEST(UiDrawPng, AKeptPictureHoldsNoDrawingObjectBetweenDraws) {
    DrawHost context;
    auto& [host, ui, window, in, out, input, setup] = context;
    {
        KeptPicturePort port;
        for (int draw = 0; draw < 2; ++draw) {
            SCOPED_TRACE(draw);
            window.Clear(0, 0, 0);
            PF_EventExtra event = ui.MakeEvent(window, PF_Event_DRAW);
            ui.BeginDraw(&window);
            ASSERT_EQ(DispatchHostEvent(port, &in, &out, &event, &setup), PortDispatch::kDispatched);
            ui.BeginDraw(nullptr);
            EXPECT_EQ(ui.LiveObjects(), 0) << "the picture's object went with its draw";
            const std::vector<unsigned char> rgba = window.Rgba();
            EXPECT_EQ(rgba[(8 * kWidth + 8) * 4 + 1], 255) << "the picture is drawn";
        }
    }
    EXPECT_EQ(ui.LiveObjects(), 0);
    EXPECT_EQ(host.Suites().Outstanding(), 0);
}

}  // namespace
