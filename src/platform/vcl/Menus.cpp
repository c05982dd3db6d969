// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Menus.h"

#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcutEvent>

namespace {

// The letter a key press stands for, as a menu's accelerators are matched: alone, with Alt or
// with Shift; null for anything else.
QChar PressedLetter(const QKeyEvent& press) {
    const Qt::KeyboardModifiers modifiers = press.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier && modifiers != Qt::AltModifier &&
        modifiers != Qt::ShiftModifier)
        return {};
    // With Alt the text may be empty; the key code still names the letter.
    if (press.key() >= Qt::Key_A && press.key() <= Qt::Key_Z)
        return QChar(press.key());
    const QString text = press.text();
    return text.size() == 1 ? text.at(0).toUpper() : QChar();
}

} // namespace

TMainMenu::TMainMenu(QWidget* parent) : QMenuBar(parent) {}

QChar TMainMenu::Accelerator(const QString& caption) {
    for (qsizetype at = caption.indexOf(u'&'); at >= 0 && at + 1 < caption.size();
         at = caption.indexOf(u'&', at + 2)) {
        if (caption.at(at + 1) != u'&')
            return caption.at(at + 1).toUpper();
    }
    return {};
}

QAction* TMainMenu::NextWithAccelerator(QChar letter, const QAction* current) const {
    if (letter.isNull())
        return nullptr;
    const QList<QAction*> entries = actions();
    const qsizetype start = entries.indexOf(const_cast<QAction*>(current));
    for (qsizetype step = 1; step <= entries.size(); ++step) {
        QAction* entry = entries.at((start + step) % entries.size());
        if (entry->isVisible() && entry->isEnabled() && Accelerator(entry->text()) == letter)
            return entry;
    }
    return nullptr;
}

void TMainMenu::Open(QAction* entry) {
    setActiveAction(entry);
    // As a menu opened from the keyboard is: its first item highlighted, so Return or the
    // arrows start there.
    if (QMenu* menu = entry->menu()) {
        for (QAction* item : menu->actions()) {
            if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                menu->setActiveAction(item);
                break;
            }
        }
    }
}

bool TMainMenu::event(QEvent* event) {
    // Alt+letter shared by entries. Qt would take turns among them from one press to the next,
    // whatever is open; the desktop opens the first with no menu open, and moves on from the
    // open one.
    if (event->type() == QEvent::Shortcut) {
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        const int key = int(shortcut->key()[0].key());
        if (shortcut->isAmbiguous() && key >= Qt::Key_A && key <= Qt::Key_Z) {
            // Where popups take no keyboard, the open menu is no window's focus and the press
            // comes here rather than to it.
            const auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            const QAction* current =
                open && actions().contains(open->menuAction()) ? open->menuAction() : nullptr;
            if (QAction* next = NextWithAccelerator(QChar(key), current)) {
                Open(next);
                return true;
            }
        }
    }
    return QMenuBar::event(event);
}

bool TMainMenu::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    const bool press = event->type() == QEvent::KeyPress;
    if (!menu || (!press && event->type() != QEvent::KeyRelease))
        return QMenuBar::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Alt held down in an open menu is the start of Alt+letter, which moves on as the letter
    // alone does; only Alt pressed and released alone leaves the menus, as on the desktop.
    // (Left to itself, the menu would close at the press and the letter would start afresh.)
    if (key->key() == Qt::Key_Alt) {
        if (key->isAutoRepeat())
            return true;
        if (press) {
            altAlone = true;
        } else if (altAlone) {
            altAlone = false;
            setActiveAction(nullptr);
        }
        return true;
    }
    if (!press)
        return QMenuBar::eventFilter(watched, event);
    altAlone = false;
    const QChar letter = PressedLetter(*key);
    bool itemHasIt = false;
    for (const QAction* item : menu->actions())
        itemHasIt = itemHasIt || (item->isVisible() && Accelerator(item->text()) == letter);
    // A letter that no item of the open menu takes goes on to the next bar entry with it.
    if (!letter.isNull() && !itemHasIt) {
        QAction* next = NextWithAccelerator(letter, menu->menuAction());
        if (next && next != menu->menuAction()) {
            Open(next);
            return true;
        }
    }
    return QMenuBar::eventFilter(watched, event);
}

void TMainMenu::actionEvent(QActionEvent* event) {
    QMenuBar::actionEvent(event);
    if (event->type() == QEvent::ActionAdded && event->action()->menu())
        event->action()->menu()->installEventFilter(this);
}
