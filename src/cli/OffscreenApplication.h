// SPDX-License-Identifier: GPL-3.0-or-later
// An application object for the command line's pictures, on the offscreen platform so that no
// display is needed; made only where none exists yet, and gone again with this object. The
// toolkit's own chatter (no runtime directory and the like) is not for the command's output.
#pragma once

#include <QApplication>

#include <memory>

namespace cli {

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
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
    int argc = 1;
    char name[9] = "quorvane";
    char* argv[2] = {name, nullptr};
    QtMessageHandler previousHandler = nullptr;
    std::unique_ptr<QApplication> application;
};

} // namespace cli
