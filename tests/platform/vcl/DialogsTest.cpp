// SPDX-License-Identifier: GPL-3.0-or-later
// The real message box: fixed texts line for line as written, on screen however long.
#include "platform/vcl/Dialogs.h"
#include "info/InfoTexts.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// What a shown box holds, read while it is up.
struct ShownBox {
    bool shown = false;
    QString caption;
    Qt::WindowModality modality = Qt::NonModal;
    bool ownedByHiddenWindow = false;
    bool hasIcon = false;
    QStringList buttons;
    QRect frame;    // the box with its window frame, in screen coordinates
    QRect okButton; // in screen coordinates
    QSize viewport; // what the text area shows at once
    QSize textSize; // the whole text
    bool wordWrap = true;
    bool verticalBar = false;
    int scrolledTo = -1;
    QString text;
    QImage textImage;
    QFontMetrics metrics{QFont()};
};

// Presents the request through the real box, reads it with look, and closes it with OK.
ShownBox Present(const TMessageBoxRequest& request,
                 const std::function<void(QDialog&, ShownBox&)>& look = {}) {
    ShownBox seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* buttons = box ? box->findChild<QDialogButtonBox*>() : nullptr;
        auto* scroll = box ? box->findChild<QScrollArea*>("Scroll") : nullptr;
        auto* text = box ? box->findChild<QLabel*>("Text") : nullptr;
        if (!buttons || !scroll || !text) {
            ADD_FAILURE() << "no box with a text area and buttons is up";
            if (box)
                box->reject();
            return;
        }
        seen.shown = box->isVisible();
        seen.caption = box->windowTitle();
        seen.modality = box->windowModality();
        seen.ownedByHiddenWindow = Application && box->parentWidget() == Application->Handle();
        seen.hasIcon = box->findChild<QLabel*>("Icon") != nullptr;
        for (QAbstractButton* b : buttons->buttons())
            seen.buttons << b->text();
        seen.frame = box->frameGeometry();
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        seen.okButton = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        seen.viewport = scroll->viewport()->size();
        seen.textSize = text->size();
        seen.wordWrap = text->wordWrap();
        seen.verticalBar = scroll->verticalScrollBar()->isVisible();
        seen.scrolledTo = scroll->verticalScrollBar()->value();
        seen.text = text->text();
        seen.textImage = text->grab().toImage();
        seen.metrics = text->fontMetrics();
        if (look)
            look(*box, seen);
        ok->click();
    });
    EXPECT_EQ(PresentMessageBox(request), IDOK);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    return seen;
}

std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "\n" : "") + line + " " + std::to_string(i + 1);
    return text;
}

TEST(MessageBox, RunsOnALaptopScreen) {
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
}

// Every line stays one line of the box, however long, as long as the screen is wide enough.
TEST(MessageBox, ShowsEveryLineAsOneLine) {
    const std::string longLine =
        "Samples an audio input stream in 16-bit 44.1kHz mono (usually average of left and right "
        "channels, if source is stereo),";
    const std::string text = "Title\n\n" + longLine + "\nthen the rest.";
    const ShownBox box = Present({TMessageBoxKind::Application, text, "About", MB_OK});
    ASSERT_TRUE(box.shown);
    EXPECT_FALSE(box.wordWrap);
    EXPECT_EQ(box.text.toStdString(), text);
    // Four lines of text high, and as wide as the longest line: nothing is wrapped.
    const int lineSpacing = box.metrics.lineSpacing();
    EXPECT_GE(box.textSize.height(), 4 * lineSpacing);
    EXPECT_LT(box.textSize.height(), 5 * lineSpacing);
    EXPECT_GE(box.textSize.width(),
              box.metrics.horizontalAdvance(QString::fromStdString(longLine)));
    EXPECT_EQ(box.viewport, box.textSize);
    EXPECT_FALSE(box.verticalBar);
}

// Leading blanks indent a line as they do in the text.
TEST(MessageBox, KeepsTheBlanksThatIndentALine) {
    const ShownBox box = Present({TMessageBoxKind::Application, "    Wave\nWave", "Notes", MB_OK});
    ASSERT_TRUE(box.shown);
    auto firstInk = [&](int fromRow, int toRow) {
        for (int x = 0; x < box.textImage.width(); ++x)
            for (int y = fromRow; y < toRow; ++y)
                if (qGray(box.textImage.pixel(x, y)) < 128)
                    return x;
        return -1;
    };
    const int half = box.textImage.height() / 2;
    const int indented = firstInk(0, half);
    const int plain = firstInk(half, box.textImage.height());
    ASSERT_GE(plain, 0);
    EXPECT_GE(indented - plain, 3 * box.metrics.horizontalAdvance(' '));
}

// A text taller than the screen scrolls from its first line, and the whole box with its OK
// button stays on the screen.
TEST(MessageBox, TallTextScrollsAndKeepsOkOnScreen) {
    const std::string text = Lines(120, "A line of the release notes");
    const ShownBox box = Present({TMessageBoxKind::Application, text, "Release Notes", MB_OK});
    ASSERT_TRUE(box.shown);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(box.frame)) << box.frame.top() << " " << box.frame.bottom();
    EXPECT_TRUE(screen.contains(box.okButton));
    EXPECT_TRUE(box.verticalBar);
    EXPECT_EQ(box.scrolledTo, 0);
    EXPECT_LT(box.viewport.height(), box.textSize.height());
    EXPECT_GE(box.textSize.height(), 120 * box.metrics.lineSpacing());
    // The lines are not squeezed: the area shows the full width of the text.
    EXPECT_GE(box.viewport.width(), box.textSize.width());
}

// A line wider than the screen is not wrapped either: the text scrolls sideways.
TEST(MessageBox, WideLineScrollsSidewaysAndStaysOneLine) {
    const std::string text = "Short\n" + std::string(400, 'W') + "\nShort";
    bool horizontalBar = false;
    const ShownBox box =
        Present({TMessageBoxKind::Application, text, "Wide", MB_OK}, [&](QDialog& dialog, auto&) {
            horizontalBar =
                dialog.findChild<QScrollArea*>("Scroll")->horizontalScrollBar()->isVisible();
        });
    ASSERT_TRUE(box.shown);
    EXPECT_TRUE(horizontalBar);
    EXPECT_FALSE(box.verticalBar);
    EXPECT_LT(box.textSize.height(), 4 * box.metrics.lineSpacing());
    EXPECT_GE(box.textSize.width(), box.metrics.horizontalAdvance(QString(400, 'W')));
    // The whole text's height is shown: the bar takes no line away.
    EXPECT_GE(box.viewport.height(), box.textSize.height());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(box.frame));
    EXPECT_TRUE(screen.contains(box.okButton));
}

// The program's own fixed texts on a laptop: each of their lines is one line of the box, and
// the box is on screen.
TEST(MessageBox, ShowsTheHelpTextsLineForLineOnScreen) {
    for (const auto& [text, caption] :
         {std::pair(ReleaseNotesText, ReleaseNotesCaption), std::pair(AboutText, AboutCaption)}) {
        const QStringList lines = QString::fromUtf8(text).split('\n');
        const ShownBox box = Present({TMessageBoxKind::Application, text, caption, MB_OK});
        ASSERT_TRUE(box.shown) << caption;
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, box.metrics.horizontalAdvance(line));
        const int spacing = box.metrics.lineSpacing();
        EXPECT_GE(box.textSize.height(), int(lines.size()) * spacing) << caption;
        EXPECT_LT(box.textSize.height(), int(lines.size() + 1) * spacing) << caption;
        EXPECT_GE(box.textSize.width(), widest) << caption;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box.frame)) << caption;
        EXPECT_TRUE(screen.contains(box.okButton)) << caption;
        EXPECT_EQ(box.scrolledTo, 0) << caption;
    }
}

// Caption, icon, button and modality of both kinds of box.
TEST(MessageBox, KeepsTheRulesOfBothKinds) {
    const ShownBox application =
        Present({TMessageBoxKind::Application, "Failed", "Quorvane", MB_ICONERROR});
    ASSERT_TRUE(application.shown);
    EXPECT_EQ(application.caption, "Quorvane");
    EXPECT_EQ(application.modality, Qt::ApplicationModal);
    EXPECT_FALSE(application.ownedByHiddenWindow);
    EXPECT_TRUE(application.hasIcon);
    EXPECT_EQ(application.buttons.size(), 1);

    const ShownBox system =
        Present({TMessageBoxKind::System, "Lost", std::nullopt, MB_ICONWARNING});
    ASSERT_TRUE(system.shown);
    EXPECT_EQ(system.caption, "Error");
    EXPECT_EQ(system.modality, Qt::WindowModal);
    EXPECT_TRUE(system.ownedByHiddenWindow);
    EXPECT_TRUE(system.hasIcon);

    const ShownBox plain = Present({TMessageBoxKind::Application, "Notes", "Release", MB_OK});
    EXPECT_FALSE(plain.hasIcon);
}

} // namespace
