// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/StdCtrls.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>

namespace {

// Only the group box's frame and caption differ from the application's style; checkable boxes,
// which the program has none of, are left to that style.
class ClassicGroupBoxStyle : public QProxyStyle {
public:
    static constexpr int CaptionIndent = 8;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* box = Plain(control, option);
        if (!box)
            return QProxyStyle::subControlRect(control, option, part, widget);
        const QRect caption = Caption(*box);
        switch (part) {
        case SC_GroupBoxLabel:
            return caption;
        case SC_GroupBoxFrame:
            return box->rect.adjusted(0, caption.center().y() - box->rect.top(), 0, 0);
        case SC_GroupBoxContents:
            return box->rect.adjusted(2, caption.bottom() + 1 - box->rect.top(), -2, -2);
        default:
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* box = Plain(control, option);
        if (!box) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
        const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
        painter->save();
        QRegion outside(box->rect);
        if (!box->text.isEmpty())
            outside -= caption;
        painter->setClipRegion(outside);
        // Etched: shadow outside and highlight inside at the top and left, the other way round
        // at the bottom and right.
        qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
        painter->restore();
        if (!box->text.isEmpty())
            proxy()->drawItemText(painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic,
                                  box->palette, box->state & State_Enabled, box->text,
                                  QPalette::WindowText);
    }

private:
    static const QStyleOptionGroupBox* Plain(ComplexControl control,
                                             const QStyleOptionComplex* option) {
        if (control != CC_GroupBox || (option->subControls & SC_GroupBoxCheckBox))
            return nullptr;
        return qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    }

    // The caption with a blank either side: the gap in the frame's top line.
    static QRect Caption(const QStyleOptionGroupBox& box) {
        const QSize text =
            box.fontMetrics.size(Qt::TextShowMnemonic, box.text + QStringLiteral("  "));
        return {box.rect.left() + CaptionIndent, box.rect.top(), text.width(),
                box.fontMetrics.height()};
    }
};

QStyle* GroupBoxStyle() {
    // One for the program's lifetime; widgets do not own the style they are given.
    static ClassicGroupBoxStyle* style = new ClassicGroupBoxStyle;
    return style;
}

} // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void TComboBox::showPopup() {
    if (OnDropDown)
        OnDropDown();
    // The list is a window of its own, which would take the application's font, not ours.
    view()->setFont(font());
    QComboBox::showPopup();
}

void TComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // Focus given back when the window returns to the front or a popup closes is no entry.
    const Qt::FocusReason reason = event->reason();
    if (OnEnter && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        OnEnter();
}

TGroupBox::TGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
    setStyle(GroupBoxStyle());
}
