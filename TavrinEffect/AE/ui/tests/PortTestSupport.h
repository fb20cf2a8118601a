/*
 * Test helpers for driving a UI port and reading back what happened. Each LoggingElement appends
 * "name:call" strings to a vector the test owns, so a test can compare the order of calls with an
 * expected list. FakePlatformInput answers with whatever modifier word, button mask and space-bar
 * state the test stores in its public fields. TestPort builds a fixed two-element tree on top of
 * any port base class.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/OXBaseUIElement.h"
#include "ui/OXLD_UIPort.h"

// An element that records the calls it receives, by name, into a shared log.
class LoggingElement : public OXBaseUIElement {
  public:
    // The log is only pointed to, not owned: the vector must outlive the element, because every
    // callback writes to it.
    LoggingElement(OX_UIGlobalData* globalData, std::string name, std::vector<std::string>* log)
        : OXBaseUIElement(globalData), m_name(std::move(name)), m_log(log) {}

    void MouseDown() override { Log("down"); }
    void MouseDrag() override { Log("drag"); }
    void MouseUp() override { Log("up"); }
    void MouseWheel() override { Log("wheel"); }
    void MouseRightClick() override { Log("right"); }
    void MouseMove() override { Log("move"); }
    void SetCursor() override { Log("cursor"); }
    // Resize and draw log first and then forward to the base class, so the base class's own
    // handling still runs.
    void WindowResize() override {
        Log("resize");
        OXBaseUIElement::WindowResize();
    }
    void Draw() override {
        // The "draw-target" entry marks a draw that reaches the element while IsTargetElement
        // reports true.
        Log(IsTargetElement() ? "draw-target" : "draw");
        OXBaseUIElement::Draw();
    }

  private:
    // Entries take the form "box:down".
    void Log(const char* what) { m_log->push_back(m_name + ":" + what); }

    std::string m_name;
    std::vector<std::string>* m_log;
};

// The system's input as a test sets it.
class FakePlatformInput : public UIPlatformInput {
  public:
    A_long ModifierWord() const override { return modifierWord; }
    int ButtonMask() const override { return buttonMask; }
    // Any key reads as released.
    bool IsKeyPressed(int) const override { return false; }
    bool IsSpaceBarDown() const override { return spaceBar; }

    A_long modifierWord = 0;
    // The mask defaults to 1, so a test that sets nothing reports a button as held.
    int buttonMask = 1;
    bool spaceBar = false;
};

// A port over a root (0, 0, 200, 200) with one child "box" at (10, 10, 50, 50).
template <class Base = OXLD_UIPort>
class TestPort : public Base {
  public:
    // GlobalData is reached through this-> because Base is a dependent type. The root takes
    // ownership of the box before SetRoot hands the whole tree to the port.
    explicit TestPort(std::vector<std::string>* log) {
        auto root = std::make_unique<LoggingElement>(&this->GlobalData(), "root", log);
        root->SetRect({0, 0, 200, 200});
        auto box = std::make_unique<LoggingElement>(&this->GlobalData(), "box", log);
        box->SetRect({10, 10, 50, 50});
        root->AddChild(std::move(box));
        this->SetRoot(std::move(root));
    }
};
