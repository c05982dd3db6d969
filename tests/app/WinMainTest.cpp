// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up failures are shown, and the program still ends with 0.
#include "app/WinMain.h"

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

TEST(WinMain, ExceptionFromAFormsConstructionIsShownAndTheProgramReturnsZero) {
    std::vector<TMessageBoxRequest> boxes;
    SetMessageBoxPresenter([&](const TMessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    TApplication* outer = Application;
    char name[] = "quorvane";
    char* argv[] = {name, nullptr};
    bool loopRan = false;
    const int result = RunApplication(1, argv, [&](TApplication& app) {
        EXPECT_EQ(app.Title(), "Quorvane");
        struct FailingForm : TForm {
            explicit FailingForm(QWidget* owner) : TForm(owner) {
                throw Exception("Cannot create the main window");
            }
        };
        FailingForm* form = nullptr;
        app.CreateForm(form);
        loopRan = true;
    });
    SetMessageBoxPresenter({});
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(loopRan);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, TMessageBoxKind::Application);
    EXPECT_EQ(boxes[0].Text, "Cannot create the main window");
    EXPECT_EQ(boxes[0].Caption, std::optional<std::string>("Quorvane"));
    EXPECT_EQ(boxes[0].Flags, MB_ICONERROR);
    EXPECT_EQ(Application, outer);
}

// The icon comes from the binary itself, at every size a task bar or switcher asks for, and is
// the application's before any form is made.
TEST(WinMain, SetsTheBuiltInIconOnTheApplication) {
    const QIcon icon = ApplicationIcon();
    for (int size : {16, 32, 48, 256}) {
        ASSERT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // The white face with its dark frame: not a blank or placeholder image.
        EXPECT_EQ(image.pixelColor(size / 2, size / 4).rgb() & 0xFFFFFF, 0xFFFFFFu) << size;
        const QColor frame = image.pixelColor(size / 2, size * 2 / 64);
        EXPECT_GT(frame.alpha(), 128) << size;
        EXPECT_LT(frame.lightness(), 128) << size;
    }

    char name[] = "quorvane";
    char* argv[] = {name, nullptr};
    QList<QSize> shownSizes;
    QString desktopName;
    RunApplication(1, argv, [&](TApplication&) {
        shownSizes = QApplication::windowIcon().availableSizes();
        desktopName = QGuiApplication::desktopFileName();
    });
    EXPECT_EQ(shownSizes, icon.availableSizes());
    EXPECT_EQ(desktopName, "quorvane");
    QApplication::setWindowIcon(QIcon());
    QGuiApplication::setDesktopFileName(QString());
}

// A session's SIGTERM, a closing terminal's SIGHUP or a Ctrl+C closes the main form as its close
// button does, and the program ends with 0; afterwards the signals are as they were.
TEST(WinMain, TerminationSignalClosesTheMainFormAndReturnsZero) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        char name[] = "quorvane";
        char* argv[] = {name, nullptr};
        struct ClosingForm : TForm {
            explicit ClosingForm(QWidget* owner) : TForm(owner) {}
            void Closing() override { ++closings; }
            int closings = 0;
        };
        ClosingForm* form = nullptr;
        int closings = -1;
        const int result = RunApplication(1, argv, [&](TApplication& app) {
            app.CreateForm(form);
            QTimer::singleShot(0, form, [signal] { raise(signal); });
            // Read as the loop ends, while the application still owns the form.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, form,
                             [&] { closings = form->closings; });
        });
        EXPECT_EQ(result, 0) << signal;
        EXPECT_EQ(closings, 1) << signal;
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
    }
}
