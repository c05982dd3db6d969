// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar from the keyboard: a shared accelerator pressed again moves on to the next menu
// that has it, as the main window's "&Horizontal scale" and "&Help" share H.
#include "platform/vcl/Menus.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        bar = new TMainMenu(&window);
        window.setMenuBar(bar);
        vertical = bar->addMenu(QStringLiteral("&Vertical scale"));
        vertical->addAction(QStringLiteral("x1 linear"));
        horizontal = bar->addMenu(QStringLiteral("&Horizontal scale"));
        horizontal->addAction(QStringLiteral("Normal"));
        horizontal->addAction(QStringLiteral("Logarithmic"));
        mixer = bar->addAction(QStringLiteral("&Mixer..."));
        help = bar->addMenu(QStringLiteral("&Help"));
        help->addAction(QStringLiteral("&System audio device capabilities..."));
        help->addAction(QStringLiteral("&Release notes..."));
        help->addAction(QStringLiteral("&About..."));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    // The key goes where the user's would: to the open menu if there is one, else the window.
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::activePopupWidget();
        QTest::keyClick(target ? target : QApplication::activeWindow(), key, modifiers);
    }
    static QWidget* Open() { return QApplication::activePopupWidget(); }

    QMainWindow window;
    TMainMenu* bar = nullptr;
    QMenu* vertical = nullptr;
    QMenu* horizontal = nullptr;
    QAction* mixer = nullptr;
    QMenu* help = nullptr;
};

TEST_F(MenusTest, SharedAcceleratorPressedAgainMovesOnToTheNextMenuAndRoundAgain) {
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* name;
    } presses[] = {{Qt::AltModifier, "Alt+H again"}, {Qt::NoModifier, "H alone"}};
    for (const auto& again : presses) {
        Press(Qt::Key_H, Qt::AltModifier);
        EXPECT_EQ(Open(), horizontal) << again.name;
        EXPECT_EQ(horizontal->activeAction(), horizontal->actions().at(0)) << again.name;
        Press(Qt::Key_H, again.modifiers);
        EXPECT_EQ(Open(), help) << again.name;
        // Opened as from the keyboard: its first item is highlighted for Return.
        EXPECT_EQ(help->activeAction(), help->actions().at(0)) << again.name;
        Press(Qt::Key_H, again.modifiers);
        EXPECT_EQ(Open(), horizontal) << again.name;
        Press(Qt::Key_Escape);
        Press(Qt::Key_Escape);
        ASSERT_EQ(Open(), nullptr);
    }
    // Each new Alt+H with no menu open starts at the first again, however often it is pressed;
    // Alt pressed and released alone leaves the menus.
    for (int i = 0; i < 3; ++i) {
        Press(Qt::Key_H, Qt::AltModifier);
        EXPECT_EQ(Open(), horizontal) << i;
        Press(Qt::Key_Alt);
        EXPECT_EQ(Open(), nullptr) << i;
    }
}

// Letters that the open menu's items take, or that only one entry has, work as before.
TEST_F(MenusTest, ItemAcceleratorsAndUnsharedLettersAreUnchanged) {
    Press(Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(Open(), vertical);
    Press(Qt::Key_H);
    EXPECT_EQ(Open(), horizontal) << "H moves on from a menu without it";
    Press(Qt::Key_H);
    ASSERT_EQ(Open(), help);
    QAction* chosen = nullptr;
    QObject::connect(help, &QMenu::triggered, [&](QAction* item) { chosen = item; });
    Press(Qt::Key_R);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->text(), "&Release notes...");
}

TEST(Menus, AcceleratorOfACaption) {
    const struct {
        const char* caption;
        QChar letter;
    } cases[] = {{"&Horizontal scale", u'H'}, {"Sto&p", u'P'},        {"x1 linear", QChar()},
                 {"R&&D &tools", u'T'},       {"trailing&", QChar()}, {"&&", QChar()}};
    for (const auto& c : cases)
        EXPECT_EQ(TMainMenu::Accelerator(QString::fromUtf8(c.caption)), c.letter) << c.caption;
}

} // namespace
