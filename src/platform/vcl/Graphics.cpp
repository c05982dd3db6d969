// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Graphics.h"

#include "platform/gdi/Raster.h"
#include "platform/gdi/gdi.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace {

COLORREF FromQColor(const QColor& c) {
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

QImage DeviceImage(int width, int height, double ratio) {
    QImage image(int(gdi::DeviceEdge(width, ratio)), int(gdi::DeviceEdge(height, ratio)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(qRgb(255, 255, 255));
    return image;
}

} // namespace

// A non-negative colour is taken as RGB with its top byte dropped, so 0x01FF0000 gives 0x00FF0000;
// a negative one names a system colour by its low byte.
COLORREF ColorToRGB(TColor color) {
    if (color >= 0)
        return COLORREF(color) & 0x00FFFFFF;
    const int index = color & 0xFF;
    constexpr int COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16,
                  COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20;
    // Without a GUI application there is no palette, so fixed values stand in; any index not
    // listed gets the face grey 240.
    if (!qGuiApp) {
        switch (index) {
        case COLOR_WINDOW:
        case COLOR_BTNHIGHLIGHT:
            return RGB(255, 255, 255);
        case COLOR_BTNSHADOW:
            return RGB(160, 160, 160);
        case COLOR_WINDOWTEXT:
        case COLOR_BTNTEXT:
            return RGB(0, 0, 0);
        default:
            return RGB(240, 240, 240);
        }
    }
    // With a palette, indices not listed fall through to the button colour, as the face does.
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case COLOR_WINDOW:
        return FromQColor(palette.color(QPalette::Base));
    case COLOR_WINDOWTEXT:
        return FromQColor(palette.color(QPalette::Text));
    case COLOR_BTNSHADOW:
        return FromQColor(palette.color(QPalette::Dark));
    case COLOR_BTNTEXT:
        return FromQColor(palette.color(QPalette::ButtonText));
    case COLOR_BTNHIGHLIGHT:
        return FromQColor(palette.color(QPalette::Light));
    case COLOR_BTNFACE:
    default:
        return FromQColor(palette.color(QPalette::Button));
    }
}

TCanvas::TCanvas(QImage* target) : dc(gdi::CreateImageDC(target)) {}

TCanvas::~TCanvas() {
    gdi::DeleteImageDC(dc);
}

void TCanvas::FillRect(const TRect& rect) {
    const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    // The canvas brush is the context's own, which nothing changes: white.
    ::FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
}

void TCanvas::MoveTo(int x, int y) {
    MoveToEx(dc, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
    ::LineTo(dc, x, y);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    TextOutA(dc, x, y, text.c_str(), int(text.size()));
}

void TCanvas::SetMonochrome(bool value) {
    gdi::SetMonochrome(dc, value);
}

// The image is built from the clamped members, not from w and h, so width and height must come
// before image in declaration order, and image before canvas, which takes its address.
TBitmap::TBitmap(int w, int h, double ratio)
    : width(std::max(w, 0)), height(std::max(h, 0)), image(DeviceImage(width, height, ratio)),
      canvas(&image) {}

// Only the switch on converts the pixels already there: grey 128 or more becomes white and 127 or
// less black. Switching off leaves them as they are; the canvas is told either way.
void TBitmap::SetMonochrome(bool value) {
    if (value && !monochrome) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qGray(line[x]) >= 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
    }
    monochrome = value;
    canvas.SetMonochrome(value);
}
