// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeasurePicture.h"

#include "cli/OffscreenApplication.h"
#include "cli/TracePicture.h"
#include "display/PictureText.h"
#include "display/PlotAxes.h"
#include "display/SpectrumPicture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace cli {
namespace {

// Qt maps a PNG's quality q to zlib's level (100 - q) * 9 / 91, which is 1 here.
constexpr int PngQuality = 80;

} // namespace

// A vertical scale that was given always wins. Otherwise the report style gets 100 dB, and every
// other style keeps o.vscale.
std::int32_t PictureVScale(const Options& o) {
    if (o.vscaleGiven)
        return o.vscale;
    return o.pngStyle == PictureStyle::Report ? 100 : o.vscale;
}

// The image is encoded into an in-memory buffer, and png is assigned only after a successful
// write, so it is left untouched on failure.
bool EncodePng(const QImage& image, std::string& png, std::string& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // zlib's fastest level: a third of the default's time on a spectrogram, for 3 % more bytes
    // (quorvane_bench_pictures).
    writer.setQuality(PngQuality);
    if (!writer.write(image)) {
        error = "cannot encode the picture: " + writer.errorString().toStdString();
        return false;
    }
    png.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

bool MeasurePng(const Options& o, const Measurement& m, const std::string& source, std::string& png,
                std::string& error) {
    // The offscreen application is created before any drawing and lasts until encoding is done.
    OffscreenApplication application;
    if (o.pngStyle == PictureStyle::Trace)
        return EncodePng(TracePicture(m.Last(), o.hscale, o.width, o.height), png, error);
    double mean[BinCount];
    m.MeanPower(mean);
    SpectrumPictureInput in;
    // With no input files, the source is a live input's description and is used as it stands; a
    // file's path goes through FileTitle.
    const QString name =
        o.inputs.empty() ? QString::fromStdString(source) : picture::FileTitle(source);
    // The length in parentheses counts every sample, the tail included.
    in.Title =
        name + " (" + QString::fromStdString(Duration(double(m.Samples()) / SampleRate)) + ")";
    in.MeanPower = mean;
    in.MaxPower = m.MaxPower();
    in.VScale = PictureVScale(o);
    in.HScale = o.hscale;
    in.Width = o.width;
    in.Height = o.height;
    return EncodePng(SpectrumPicture(in), png, error);
}

} // namespace cli
