// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu bar as the classic desktop runs it from the keyboard: where menus share an
// accelerator, pressing it again moves on to the next menu that has it.
#pragma once

#include <QMenuBar>

class QMenu;

class TMainMenu : public QMenuBar {
    Q_OBJECT
public:
    explicit TMainMenu(QWidget* parent);

    // The accelerator letter of a caption (the character after its first lone ampersand, upper
    // case); null when it has none.
    static QChar Accelerator(const QString& caption);
    // The bar entry that a press of letter opens when current is open (null: none is): the
    // first with that accelerator after current, round to the start; null when none has it.
    QAction* NextWithAccelerator(QChar letter, const QAction* current) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void actionEvent(QActionEvent* event) override;

private:
    void Open(QAction* entry);

    bool altAlone = false; // Alt is down in an open menu, and no other key since
};
