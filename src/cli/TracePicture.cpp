// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TracePicture.h"

#include "display/Trace.h"
#include "platform/vcl/ExtCtrls.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <memory>

namespace cli {
namespace {

// An application object for the panel, on the offscreen platform so that no display is needed;
// the toolkit's own chatter (no runtime directory and the like) is not for this output.
class OffscreenApplication {
public:
    OffscreenApplication() {
        if (QCoreApplication::instance())
            return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        previousHandler =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        application = std::make_unique<QApplication>(argc, argv);
    }
    ~OffscreenApplication() {
        if (!application)
            return;
        application.reset();
        qInstallMessageHandler(previousHandler);
    }

private:
    int argc = 1;
    char name[9] = "quorvane";
    char* argv[2] = {name, nullptr};
    QtMessageHandler previousHandler = nullptr;
    std::unique_ptr<QApplication> application;
};

} // namespace

QImage TracePicture(const AnalysisResult& result, std::int32_t HScale, int width, int height) {
    OffscreenApplication application;
    // Panel1 as the form describes it: white, no bevel.
    TPanel panel(nullptr);
    panel.resize(width, height);
    panel.SetBevelOuter(TBevelCut::bvNone);
    panel.SetColor(clWhite);
    DrawTrace(panel, result.DisplayValues, result.Clipping, HScale, TracePixelDivisor);
    return panel.Surface().copy();
}

bool TracePng(const AnalysisResult& result, std::int32_t HScale, int width, int height,
              std::string& png, std::string& error) {
    const QImage picture = TracePicture(result, HScale, width, height);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) {
        error = writer.errorString().toStdString();
        return false;
    }
    png.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

} // namespace cli
