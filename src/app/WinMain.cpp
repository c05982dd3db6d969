// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WinMain.h"

#include "app/Form1.h"
#include "info/CapabilitiesForm.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QIcon>

#include <chrono>

namespace {

// A teardown on X11 or Wayland takes a few milliseconds; a window closed by signal or button
// still ends its process well within two seconds with this.
constexpr std::chrono::milliseconds TeardownBound{500};

} // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quorvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

int RunApplication(int argc, char** argv, const std::function<void(TApplication&)>& createForms) {
    TApplication application(argc, argv);
    try {
        application.Initialize();
        application.SetTitle("Quorvane");
        // Lets the desktop match our windows to the installed entry and its icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("quorvane"));
        // Every window of the program, the boxes included, shows the program's own icon.
        QApplication::setWindowIcon(ApplicationIcon());
        createForms(application);
        application.Run();
        // Closing has released the device; nothing the toolkit does after the forms are gone
        // may keep the process from ending.
        application.BoundTeardown(TeardownBound);
    } catch (const Exception& e) {
        application.ShowException(e);
    }
    return 0;
}

int WinMain(int argc, char** argv) {
    return RunApplication(argc, argv, [](TApplication& application) {
        application.CreateForm(Form1);
        application.CreateForm(Form2);
    });
}
