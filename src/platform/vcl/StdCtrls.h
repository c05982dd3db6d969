// SPDX-License-Identifier: GPL-3.0-or-later
// A drop-down list that tells when it gains the focus and when its list is about to open.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <functional>

class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent);

    std::function<void()> OnEnter;
    std::function<void()> OnDropDown;

    // -1 when nothing is selected.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }

    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// A group box framed as the classic desktop draws it, whatever the style: an etched frame whose
// top line runs through the middle of the caption, the caption indented and set in a gap of the
// line. Controls placed below the caption's height lie wholly inside the frame.
class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    TGroupBox(const QString& caption, QWidget* parent);
};
