/*
 * Acquire hands out fixed suite tables whose recording functions reach the live instance, so the
 * instance must outlive every suite call made through them. Pens, brushes, fonts, images and paths
 * are heap Objects counted in objectsAlive, handles are Blocks counted in handlesAlive, and
 * acquired suites are counted in suitesHeld, so a test expects zero once its scope ends. Drawing
 * calls append Ops, while the public fields clip, mouse and hasDrawRef set the answers the code
 * under test gets back.
 */
#pragma once
// Drawing suites that record what is drawn, served by a small basic suite, for host-free tests of the
// drawing layer. One instance at a time (the suite functions reach it through a static pointer).

#include <cstring>
#include <string>
#include <vector>

#include "ae/AE_EffectUISuites.h"

class FakeDrawbot {
  public:
    // One recorded drawing call: what is "paint", "line", "text", "image" or "drawimage", and a to
    // d hold numbers whose meaning depends on the kind; colour stays zeroed for calls that have
    // none.
    struct Op {
        std::string what;
        float a = 0, b = 0, c = 0, d = 0;
        DRAWBOT_ColorRGBA colour{};
    };

    // Only Acquire, Release and IsEqual are given; any further members of the basic suite are
    // value-initialised by the aggregate assignment.
    FakeDrawbot() {
        s_active = this;
        m_basic = {Acquire, Release, IsEqual};
    }
    // Suite calls are only valid while an instance lives; after this the static pointer is null.
    ~FakeDrawbot() { s_active = nullptr; }
    // Copying is deleted because the static pointer names one particular object.
    FakeDrawbot(const FakeDrawbot&) = delete;
    FakeDrawbot& operator=(const FakeDrawbot&) = delete;

    SPBasicSuite* Basic() { return &m_basic; }

    // Recorded drawing calls, in call order.
    std::vector<Op> ops;
    // Incremented on creation and decremented on release; a nonzero value after a scope closes
    // means an object was not released.
    long objectsAlive = 0;
    long suitesHeld = 0;
    long handlesAlive = 0;
    // When false, GetDrawingReference gives a null reference and PF_Err_BAD_CALLBACK_PARAM, to
    // exercise the path without a drawing context.
    bool hasDrawRef = true;
    DRAWBOT_Rect32 clip{0, 0, 100, 80};
    // Invalidate appends each rectangle it is given here; a null rectangle only increments
    // invalidatedWhole.
    std::vector<PF_Rect> invalidated;
    int invalidatedWhole = 0;
    // Each cursor passed to SetCursor, in order; mouse is what GetMouse reports.
    std::vector<PF_CursorType> cursors;
    PF_Point mouse{0, 0};

  private:
    // Backing store behind every DRAWBOT object ref: the colour and size given at creation, and
    // for paths the points set by MoveTo and LineTo.
    struct Object {
        DRAWBOT_ColorRGBA colour;
        float size;
        std::vector<float> points;
    };
    static FakeDrawbot& F() { return *s_active; }
    static Object* O(DRAWBOT_ObjectRef ref) { return reinterpret_cast<Object*>(ref); }
    // A null colour gives a zeroed one, as for fonts, images and paths.
    static DRAWBOT_ObjectRef Make(const DRAWBOT_ColorRGBA* c, float size) {
        ++F().objectsAlive;
        return reinterpret_cast<DRAWBOT_ObjectRef>(new Object{c ? *c : DRAWBOT_ColorRGBA{}, size, {}});
    }

    // Supplier, surface and draw refs are fixed non-null tokens; none of the functions here
    // dereference them.
    static PF_Err GetSupplier(DRAWBOT_DrawRef, DRAWBOT_SupplierRef* s) {
        *s = reinterpret_cast<DRAWBOT_SupplierRef>(1);
        return 0;
    }
    static PF_Err GetSurface(DRAWBOT_DrawRef, DRAWBOT_SurfaceRef* s) {
        *s = reinterpret_cast<DRAWBOT_SurfaceRef>(2);
        return 0;
    }
    static PF_Err NewPen(DRAWBOT_SupplierRef, const DRAWBOT_ColorRGBA* c, float size, DRAWBOT_PenRef* p) {
        *p = Make(c, size);
        return 0;
    }
    static PF_Err NewBrush(DRAWBOT_SupplierRef, const DRAWBOT_ColorRGBA* c, DRAWBOT_BrushRef* b) {
        *b = Make(c, 0);
        return 0;
    }
    static PF_Err Supports(DRAWBOT_SupplierRef, PF_Boolean* yes) {
        *yes = 1;
        return 0;
    }
    static PF_Err DefaultFontSize(DRAWBOT_SupplierRef, float* size) {
        *size = 12;
        return 0;
    }
    static PF_Err NewFont(DRAWBOT_SupplierRef, float size, DRAWBOT_FontRef* f) {
        *f = Make(nullptr, size);
        return 0;
    }
    // The pixel layout is kept in the object's size field and recorded as op c, with width in a
    // and height in b, so tests can check the requested layout; row bytes and pixel data are
    // ignored.
    static PF_Err NewImage(DRAWBOT_SupplierRef, A_long w, A_long h, A_long, DRAWBOT_PixelLayout layout,
                           const void*, DRAWBOT_ImageRef* i) {
        *i = Make(nullptr, static_cast<float>(layout));
        F().ops.push_back(
            {"image", static_cast<float>(w), static_cast<float>(h), static_cast<float>(layout)});
        return 0;
    }
    static PF_Err NewPath(DRAWBOT_SupplierRef, DRAWBOT_PathRef* p) {
        *p = Make(nullptr, 0);
        return 0;
    }
    // Undoes Make: decrements the count and frees the Object behind the ref.
    static PF_Err ReleaseObject(DRAWBOT_ObjectRef o) {
        --F().objectsAlive;
        delete O(o);
        return 0;
    }
    static PF_Err Nop(DRAWBOT_SurfaceRef) { return 0; }
    // Records left, top, width and height in a to d, with the fill colour.
    static PF_Err PaintRect(DRAWBOT_SurfaceRef, const DRAWBOT_ColorRGBA* c, const DRAWBOT_RectF32* r) {
        F().ops.push_back({"paint", r->left, r->top, r->width, r->height, *c});
        return 0;
    }
    static PF_Err FillPath(DRAWBOT_SurfaceRef, DRAWBOT_BrushRef, DRAWBOT_PathRef, DRAWBOT_FillType) {
        return 0;
    }
    // Only a path of exactly four floats, one MoveTo and one LineTo, is recorded, as a "line" from
    // (a, b) to (c, d) in the pen's colour; other paths draw nothing visible to tests.
    static PF_Err FramePath(DRAWBOT_SurfaceRef, DRAWBOT_PenRef pen, DRAWBOT_PathRef path) {
        const auto& p = O(path)->points;
        if (p.size() == 4) F().ops.push_back({"line", p[0], p[1], p[2], p[3], O(pen)->colour});
        return 0;
    }
    static PF_Err Clip(DRAWBOT_SurfaceRef, DRAWBOT_SupplierRef, const DRAWBOT_Rect32*) { return 0; }
    static PF_Err ClipBounds(DRAWBOT_SurfaceRef, DRAWBOT_Rect32* r) {
        *r = F().clip;
        return 0;
    }
    static PF_Err Transform(DRAWBOT_SurfaceRef, const DRAWBOT_MatrixF32*) { return 0; }
    // Only the text origin is recorded; string, font, alignment and truncation are ignored.
    static PF_Err DrawString(DRAWBOT_SurfaceRef, DRAWBOT_BrushRef, DRAWBOT_FontRef, const A_u_short*,
                             const DRAWBOT_PointF32* o, DRAWBOT_TextAlignment, DRAWBOT_TextTruncation,
                             float) {
        F().ops.push_back({"text", o->x, o->y});
        return 0;
    }
    // Records origin x and y and the opacity in a, b and c.
    static PF_Err DrawImage(DRAWBOT_SurfaceRef, DRAWBOT_ImageRef, const DRAWBOT_PointF32* o, float opacity) {
        F().ops.push_back({"drawimage", o->x, o->y, opacity});
        return 0;
    }
    // MoveTo replaces the point list, so each new sub-path discards earlier points.
    static PF_Err MoveTo(DRAWBOT_PathRef p, float x, float y) {
        O(p)->points = {x, y};
        return 0;
    }
    static PF_Err LineTo(DRAWBOT_PathRef p, float x, float y) {
        O(p)->points.push_back(x);
        O(p)->points.push_back(y);
        return 0;
    }
    static PF_Err GetDrawingReference(PF_ContextH, DRAWBOT_DrawRef* ref) {
        *ref = F().hasDrawRef ? reinterpret_cast<DRAWBOT_DrawRef>(3) : nullptr;
        return F().hasDrawRef ? 0 : PF_Err_BAD_CALLBACK_PARAM;
    }
    static PF_Err SetCursor(PF_CursorType c) {
        F().cursors.push_back(c);
        return 0;
    }
    static PF_Err Invalidate(PF_ContextH, const PF_Rect* r) {
        if (r != nullptr)
            F().invalidated.push_back(*r);
        else
            ++F().invalidatedWhole;
        return 0;
    }
    // A handle points at a Block owning raw memory of the requested size; LockHandle returns that
    // memory directly and UnlockHandle does nothing, so a locked pointer stays valid until
    // DisposeHandle.
    struct Block {
        void* memory;
        A_HandleSize size;
    };
    static PF_Handle NewHandle(A_HandleSize size) {
        ++F().handlesAlive;
        auto* block = new Block{::operator new(size), size};
        return reinterpret_cast<PF_Handle>(block);
    }
    static void* LockHandle(PF_Handle h) { return reinterpret_cast<Block*>(h)->memory; }
    static void UnlockHandle(PF_Handle) {}
    static void DisposeHandle(PF_Handle h) {
        --F().handlesAlive;
        ::operator delete(reinterpret_cast<Block*>(h)->memory);
        delete reinterpret_cast<Block*>(h);
    }
    static A_HandleSize HandleSize(PF_Handle h) { return reinterpret_cast<Block*>(h)->size; }
    static PF_Err GetMouse(PF_ContextH, PF_Point* p) {
        *p = F().mouse;
        return 0;
    }

    // Looks the requested name up in a table of suites built once as function-local statics; a
    // match is returned and counted in suitesHeld, while an unknown name gives null and error 1.
    // The version argument is ignored, and the nullptr entries in the path, app and handle suites
    // have nothing behind them.
    static SPErr Acquire(const char* name, A_long, const void** suite) {
        static const DRAWBOT_DrawbotSuite1 draw{GetSupplier, GetSurface};
        // Supports fills three supplier slots, each answering yes.
        static const DRAWBOT_SupplierSuite1 supplier{NewPen,   NewBrush,     Supports, DefaultFontSize,
                                                     NewFont,  NewImage,     NewPath,  Supports,
                                                     Supports, ReleaseObject};
        static const DRAWBOT_SurfaceSuite1 surface{Nop,        Nop,       PaintRect,  FillPath,
                                                   FramePath,  Clip,      ClipBounds, Transform,
                                                   DrawString, DrawImage, Nop};
        static const DRAWBOT_PathSuite1 path{MoveTo, LineTo, nullptr, nullptr, nullptr, nullptr};
        static const PF_EffectCustomUISuite1 customUi{GetDrawingReference};
        static const PF_AppSuite4 app{SetCursor, Invalidate, nullptr, GetMouse, nullptr};
        static const PF_HandleSuite2 handles{
            {NewHandle, LockHandle, UnlockHandle, DisposeHandle, HandleSize, nullptr}};
        const std::pair<const char*, const void*> table[] = {
            {DRAWBOT_DrawbotSuite1::kName, &draw},       {DRAWBOT_SupplierSuite1::kName, &supplier},
            {DRAWBOT_SurfaceSuite1::kName, &surface},    {DRAWBOT_PathSuite1::kName, &path},
            {PF_EffectCustomUISuite1::kName, &customUi}, {PF_AppSuite4::kName, &app},
            {PF_HandleSuite2::kName, &handles}};
        for (const auto& [n, s] : table) {
            if (std::strcmp(n, name) == 0) {
                *suite = s;
                ++F().suitesHeld;
                return 0;
            }
        }
        *suite = nullptr;
        return 1;
    }
    // Only decrements the count; the name is not checked against what was acquired.
    static SPErr Release(const char*, A_long) {
        --F().suitesHeld;
        return 0;
    }
    static SPBoolean IsEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

    // Inline so the header can define it; points to the instance the static functions use.
    static inline FakeDrawbot* s_active = nullptr;
    SPBasicSuite m_basic{};
};
