// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gdi/gdi.h"

#include "platform/gdi/DrawingSurface.h"
#include "platform/gdi/Raster.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <utility>

// A pen or brush. Pool slots marked Free are unused: NewObject claims the first Free slot, and
// DeleteObject resets a slot to Free. The four stock objects are statics outside the pool.
struct HGDIOBJ__ {
    enum class Kind { Free, Pen, Brush };
    Kind kind = Kind::Free;
    // Stock objects are left out of the selection count, and DeleteObject never resets them.
    bool stock = false;
    COLORREF colour = 0;
    int selections = 0; // contexts that hold it now; it cannot be deleted meanwhile
};

// One slot of the context pool. inUse tells a live context from a free slot, and CloseContext
// resets the whole slot to defaults.
struct HDC__ {
    bool inUse = false;
    QWidget* window = nullptr; // set for contexts from GetDC, with its surface
    gdi::DrawingSurface* surface = nullptr;
    // For a window context this is the surface's own image; for an image context it is the
    // caller's image.
    QImage* target = nullptr;
    // Taken from the surface, so it is null for image contexts. TextOutA marks it only when its
    // size matches the target's.
    gdi::InkMap* ink = nullptr;
    gdi::ChangedArea changed; // on a window's surface, shown when the context is released
    // Set only through gdi::SetMonochrome. While it is set, Pixel maps each colour to black or
    // white.
    bool monochrome = false;
    // The logical current position. MoveToEx sets it, and each line drawn moves it to that line's
    // end.
    POINT position{0, 0};
    // Where the last line ended on the target, while the next one joins it.
    bool joined = false;
    // The device pixel where the last line ended. While joined is set, it is handed back to
    // RasterLine as the start of the next line.
    gdi::DevicePoint devicePosition;
    // OpenContext gives these the stock black pen and white brush, so a live context never has a
    // null pen or brush.
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    // TextOutA tests only the TA_CENTER and TA_RIGHT bits. The anchor is always taken as the top
    // of the text.
    UINT textAlign = TA_LEFT | TA_TOP;
};

namespace {

// Everything here runs on the GUI thread only, as all drawing does.
HGDIOBJ__ stockWhiteBrush{HGDIOBJ__::Kind::Brush, true, RGB(255, 255, 255), 0};
HGDIOBJ__ stockBlackBrush{HGDIOBJ__::Kind::Brush, true, RGB(0, 0, 0), 0};
HGDIOBJ__ stockWhitePen{HGDIOBJ__::Kind::Pen, true, RGB(255, 255, 255), 0};
HGDIOBJ__ stockBlackPen{HGDIOBJ__::Kind::Pen, true, RGB(0, 0, 0), 0};

// Fixed pools searched linearly for a free slot, so at most 256 contexts and 1024 pens and brushes
// are alive at once.
HDC__ contexts[256];
HGDIOBJ__ objects[1024];
// Live slots in each pool; gdi::LiveObjectCount adds the two together.
int liveContexts = 0;
int liveObjects = 0;

// std::less gives a total order even for pointers outside the array, where the built-in < is
// unspecified, so any pointer can be tested safely.
template <class T, std::size_t N> bool InPool(const T* p, T (&pool)[N]) {
    return std::less_equal<const T*>()(std::begin(pool), p) &&
           std::less<const T*>()(p, std::end(pool));
}

// A handle counts only if it lies in the pool and its slot is in use, so a released handle answers
// null.
HDC__* Valid(HDC dc) {
    return dc && InPool(dc, contexts) && dc->inUse ? dc : nullptr;
}

// Stock objects are accepted by address. A pool object is accepted only while its slot is not
// Free, so a deleted handle is refused.
HGDIOBJ__* ValidObject(HGDIOBJ object) {
    if (object == &stockWhiteBrush || object == &stockBlackBrush || object == &stockWhitePen ||
        object == &stockBlackPen)
        return object;
    return object && InPool(object, objects) && object->kind != HGDIOBJ__::Kind::Free ? object
                                                                                      : nullptr;
}

// Claims the first free slot. Returns null when target is null or all 256 slots are in use. A
// target in another format is converted in place, so TextOutA can read each pixel as a 32-bit
// QRgb.
HDC OpenContext(QImage* target, QWidget* window, gdi::DrawingSurface* surface) {
    if (!target)
        return nullptr;
    auto* dc = std::find_if(std::begin(contexts), std::end(contexts),
                            [](const HDC__& c) { return !c.inUse; });
    if (dc == std::end(contexts))
        return nullptr;
    if (target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32)
        *target = target->convertToFormat(QImage::Format_RGB32);
    *dc = HDC__{};
    dc->inUse = true;
    dc->window = window;
    dc->surface = surface;
    dc->target = target;
    // Image contexts have no surface, and so no ink map.
    dc->ink = surface ? &surface->Ink() : nullptr;
    // Stock objects are not counted, so a context that keeps these defaults has nothing to release
    // when it closes.
    dc->pen = &stockBlackPen;
    dc->brush = &stockWhiteBrush;
    ++liveContexts;
    return dc;
}

// Drops one selection of a non-stock object. DeleteObject succeeds once the count is back at zero.
void Deselect(HGDIOBJ object) {
    if (!object->stock)
        --object->selections;
}

// Releases the selected pen and brush before the slot is reset, so objects chosen by this context
// become deletable.
void CloseContext(HDC__* dc) {
    Deselect(dc->pen);
    Deselect(dc->brush);
    *dc = HDC__{};
    --liveContexts;
}

// Claims the first Free slot, or answers null when all 1024 are taken. The new object starts with
// no selections.
HGDIOBJ NewObject(HGDIOBJ__::Kind kind, COLORREF colour) {
    auto* object = std::find_if(std::begin(objects), std::end(objects),
                                [](const HGDIOBJ__& o) { return o.kind == HGDIOBJ__::Kind::Free; });
    if (object == std::end(objects))
        return nullptr;
    *object = HGDIOBJ__{kind, false, colour, 0};
    ++liveObjects;
    return object;
}

// A monochrome target keeps only black and white: a colour becomes the nearer of the two.
QRgb Pixel(const HDC__& dc, COLORREF colour) {
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    // The weighted sum is compared with 128000. Mid grey (128,128,128) gives exactly 128000 and
    // becomes white. Pure red (255,0,0) gives 76245 and becomes black.
    if (dc.monochrome)
        return (r * 299 + g * 587 + b * 114) >= 128 * 1000 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    return qRgb(r, g, b);
}

// The stand-in for the 8-point default face: 11-pixel DejaVu Sans in 13-pixel lines, without
// antialiasing so that bitmaps stay black and white. On a finer target the face is rasterised
// at the device size.
constexpr int TextPixelSize = 11;
constexpr int TextLineHeight = 13;

// The pixel size is scaled by the target's ratio through DeviceEdge, so the text keeps its logical
// size on a finer target.
QFont TextFont(double ratio) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(int(gdi::DeviceEdge(TextPixelSize, ratio)));
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// The context's target for a run of drawing calls, gathering what they change into `changed`.
gdi::RasterTarget Target(HDC__& c, gdi::DeviceBox& changed) {
    // Only contexts with a surface collect changed boxes. For an image context the pointer passed
    // is null.
    return gdi::RasterTarget::Of(*c.target, c.ink, c.surface ? &changed : nullptr);
}

// A line from the current position, joined to the last one on the target.
void LineFromPosition(HDC__& c, const gdi::RasterTarget& target, POINT to, QRgb colour) {
    // A zero-length move draws nothing and leaves joined as it was.
    if (to.x == c.position.x && to.y == c.position.y)
        return;
    // While joined, RasterLine is given the device point where the previous line ended. Its result
    // becomes that point for the next line.
    c.devicePosition =
        gdi::RasterLine(target, c.position, to, colour, c.joined ? &c.devicePosition : nullptr);
    c.joined = true;
    c.position = to;
}

} // namespace

// Only widgets that are also DrawingSurfaces get a context, drawing on the surface's image with
// its ink map.
HDC GetDC(HWND hwnd) {
    auto* window = dynamic_cast<gdi::DrawingSurface*>(hwnd);
    if (!window)
        return nullptr;
    return OpenContext(&window->Surface(), hwnd, window);
}

// Refuses a handle that is not live, that came from CreateImageDC, or that belongs to another
// window. Otherwise it reports the changed area to the surface and frees the slot.
int ReleaseDC(HWND hwnd, HDC dc) {
    HDC__* c = Valid(dc);
    if (!c || !c->window || c->window != hwnd)
        return 0;
    gdi::ShownImage* shown = c->surface->Shown();
    // When the shown image follows this target and ink, only the parts Compare finds different are
    // reported. Otherwise every changed box is reported, and the shown image takes the current
    // target.
    if (shown && c->ink && shown->Follows(*c->target, *c->ink)) {
        // Each column the calls touched, once: their boxes overlap, and are joined where they
        // share columns.
        std::array<QRect, gdi::ChangedArea::Capacity> boxes;
        const int n = c->changed.Count();
        for (int i = 0; i < n; ++i)
            boxes[std::size_t(i)] = c->changed[i];
        const auto leftOf = [](const QRect& a, const QRect& b) { return a.left() < b.left(); };
        // After this sort by left edge, boxes whose columns overlap or touch sit next to each
        // other.
        for (int i = 1; i < n; ++i) // a few, so by insertion
            for (int j = i; j > 0 && leftOf(boxes[std::size_t(j)], boxes[std::size_t(j - 1)]); --j)
                std::swap(boxes[std::size_t(j)], boxes[std::size_t(j - 1)]);
        gdi::ChangedArea differs;
        for (int i = 0; i < n;) {
            QRect part = boxes[std::size_t(i)];
            // A run is merged while each next box starts at most one column past the union's right
            // edge. Boxes over columns 0-4 and 5-9 become one box 0-9, while 0-4 and 6-9 stay
            // apart.
            for (++i; i < n && boxes[std::size_t(i)].left() <= part.right() + 1; ++i)
                part |= boxes[std::size_t(i)];
            // Each merged part is compared once, so columns under several boxes are not compared
            // twice.
            shown->Compare(*c->target, *c->ink, part, differs);
        }
        for (int i = 0; i < differs.Count(); ++i)
            c->surface->SurfaceChanged(differs[i]);
    } else {
        for (int i = 0; i < c->changed.Count(); ++i)
            c->surface->SurfaceChanged(c->changed[i]);
        if (shown && c->ink)
            shown->Take(*c->target, *c->ink);
    }
    // The slot is freed only after the surface has been told, because CloseContext clears surface
    // and changed.
    CloseContext(c);
    return 1;
}

// Breaks the join, so the next line starts at the new position instead of continuing from the last
// line's device end.
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    HDC__* c = Valid(dc);
    if (!c)
        return FALSE;
    if (previous)
        *previous = c->position;
    c->position = POINT{x, y};
    c->joined = false;
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    HDC__* c = Valid(dc);
    if (!c)
        return FALSE;
    gdi::DeviceBox changed;
    // The box the line touched joins the context's changed area, which ReleaseDC reports later.
    LineFromPosition(*c, Target(*c, changed), POINT{x, y}, Pixel(*c, c->pen->colour));
    c->changed.Add(changed.Rect());
    return TRUE;
}

BOOL PolylineTo(HDC dc, const POINT* points, DWORD count) {
    HDC__* c = Valid(dc);
    // A null array is accepted only with count zero. That draws nothing and leaves the position
    // where it was.
    if (!c || (!points && count > 0))
        return FALSE;
    const QRgb colour = Pixel(*c, c->pen->colour);
    gdi::DeviceBox changed;
    const auto target = Target(*c, changed);
    // At ratio 1 the whole run goes to RasterPolyline at once. At other ratios each segment goes
    // through LineFromPosition, so it joins the one before.
    if (target.ratio == 1 && count > 0) {
        if (gdi::RasterPolyline(target, c->position, points, count, colour)) {
            c->joined = true;
            // At ratio 1 no scaling applies, so the device end is the last logical point.
            c->devicePosition = gdi::DevicePoint{points[count - 1].x, points[count - 1].y};
        }
        // The position moves to the last point whatever RasterPolyline answered.
        c->position = points[count - 1];
    } else {
        for (DWORD i = 0; i < count; ++i)
            LineFromPosition(*c, target, points[i], colour);
    }
    c->changed.Add(changed.Rect());
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    HDC__* c = Valid(dc);
    HGDIOBJ__* b = ValidObject(brush);
    // A pen handle is refused here; only a brush can fill.
    if (!c || !rect || !b || b->kind != HGDIOBJ__::Kind::Brush)
        return 0;
    gdi::DeviceBox changed;
    gdi::RasterFill(Target(*c, changed), *rect, Pixel(*c, b->colour));
    c->changed.Add(changed.Rect());
    return 1;
}

// Draws opaque text in black on white, or their monochrome mapping. The selected pen and brush are
// not used.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    HDC__* c = Valid(dc);
    if (!c || !text || length < 0)
        return FALSE;
    QImage& target = *c->target;
    const double ratio = target.devicePixelRatio();
    // Each byte is read as one Latin-1 character. Length zero gives an empty box.
    const QString s = QString::fromLatin1(text, length);
    const QFont font = TextFont(ratio);
    const QFontMetrics metrics(font);
    // Everything below is in the target's own pixels; the anchor is the logical point's.
    const int width = metrics.horizontalAdvance(s);
    const int ax = int(gdi::DeviceEdge(x, ratio)), ay = int(gdi::DeviceEdge(y, ratio));
    const int lineHeight = int(gdi::DeviceEdge(TextLineHeight, ratio));
    int left = ax;
    // TA_CENTER (6) contains TA_RIGHT's bit (2), so centring must be tested first with an exact
    // match. For example, width 40 at anchor 100 starts at 80 when centred and at 60 when
    // right-aligned.
    if ((c->textAlign & TA_CENTER) == TA_CENTER)
        left = ax - width / 2;
    else if (c->textAlign & TA_RIGHT)
        left = ax - width;
    // The line hangs from the anchor: the program aligns text by its top only.
    const QRect box(left, ay, width, lineHeight);
    {
        // A view of the same pixels at ratio 1, so the painter places nothing by itself.
        QImage device(target.bits(), target.width(), target.height(), target.bytesPerLine(),
                      target.format());
        // Painting through the ratio-1 view keeps the coordinates above in raw device pixels.
        QPainter painter(&device);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        // Opaque text: the box takes the background colour, white as the contexts start.
        painter.fillRect(box, QColor(Pixel(*c, RGB(255, 255, 255))));
        painter.setPen(QColor(Pixel(*c, RGB(0, 0, 0))));
        painter.setFont(font);
        // drawText takes the baseline, so adding the ascent puts the top of the line at the
        // anchor.
        painter.drawText(left, ay + metrics.ascent(), s);
    }
    // The box is clipped to the image before it is marked, reported or snapped, so pixels outside
    // the image are never touched.
    const QRect inside = box.intersected(target.rect());
    // The ink map is marked only when its size matches the target's. The mark's right and bottom
    // are exclusive, hence the +1.
    if (c->ink && !inside.isEmpty() && c->ink->Width() == target.width() &&
        c->ink->Height() == target.height())
        c->ink->Mark(inside.left(), inside.top(), inside.right() + 1, inside.bottom() + 1);
    if (c->surface)
        c->changed.Add(inside);
    // In monochrome mode each pixel of the clipped box is snapped by its gray level: 128 and above
    // becomes white, anything lower becomes black.
    if (c->monochrome) {
        for (int row = inside.top(); row <= inside.bottom(); ++row) {
            // Rows can be read as QRgb because OpenContext made the target 32-bit.
            auto* line = reinterpret_cast<QRgb*>(target.scanLine(row));
            for (int col = inside.left(); col <= inside.right(); ++col)
                line[col] = qGray(line[col]) >= 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
    }
    return TRUE;
}

// Returns the previous alignment, or GDI_ERROR for an invalid context. The new value is stored
// unchecked.
UINT SetTextAlign(HDC dc, UINT align) {
    HDC__* c = Valid(dc);
    if (!c)
        return GDI_ERROR;
    const UINT previous = c->textAlign;
    c->textAlign = align;
    return previous;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    (void)style;
    (void)width;
    // Style and width are dropped. The result is null when the object pool is full.
    return NewObject(HGDIOBJ__::Kind::Pen, color);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return NewObject(HGDIOBJ__::Kind::Brush, color);
}

// Each call returns the same static object, and an unknown index answers null.
HGDIOBJ GetStockObject(int which) {
    switch (which) {
    case WHITE_BRUSH:
        return &stockWhiteBrush;
    case BLACK_BRUSH:
        return &stockBlackBrush;
    case WHITE_PEN:
        return &stockWhitePen;
    case BLACK_PEN:
        return &stockBlackPen;
    default:
        return nullptr;
    }
}

// Puts the object in the slot for its kind and returns the one it replaced. The new object is
// counted before the old is released, so reselecting the same object leaves its count unchanged.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    HDC__* c = Valid(dc);
    HGDIOBJ__* o = ValidObject(object);
    if (!c || !o)
        return nullptr;
    HGDIOBJ& slot = o->kind == HGDIOBJ__::Kind::Pen ? c->pen : c->brush;
    HGDIOBJ previous = slot;
    if (!o->stock)
        ++o->selections;
    Deselect(previous);
    slot = o;
    return previous;
}

// Fails while any context holds the object. A stock object answers TRUE but is left as it is.
BOOL DeleteObject(HGDIOBJ object) {
    HGDIOBJ__* o = ValidObject(object);
    if (!o || o->selections > 0)
        return FALSE;
    if (!o->stock) {
        *o = HGDIOBJ__{};
        --liveObjects;
    }
    return TRUE;
}

namespace gdi {

// The context has no window or surface. DeleteImageDC frees it, never ReleaseDC.
HDC CreateImageDC(QImage* target) {
    return OpenContext(target, nullptr, nullptr);
}

// Window contexts are ignored here; they must go through ReleaseDC so that their changes are
// shown.
void DeleteImageDC(HDC dc) {
    HDC__* c = Valid(dc);
    if (c && !c->window)
        CloseContext(c);
}

void SetMonochrome(HDC dc, bool monochrome) {
    if (HDC__* c = Valid(dc))
        c->monochrome = monochrome;
}

// Contexts and objects are counted together. Stock objects are never counted.
int LiveObjectCount() {
    return liveContexts + liveObjects;
}

} // namespace gdi
