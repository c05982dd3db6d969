// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

TMessageBoxPresenter& CurrentPresenter() {
    static TMessageBoxPresenter presenter;
    return presenter;
}

std::optional<QStyle::StandardPixmap> IconOf(UINT flags) {
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        return QStyle::SP_MessageBoxCritical;
    case MB_ICONWARNING:
        return QStyle::SP_MessageBoxWarning;
    case MB_ICONINFORMATION:
        return QStyle::SP_MessageBoxInformation;
    default:
        return std::nullopt;
    }
}

// What a window manager's title bar and borders may take around the box.
constexpr int FrameAllowanceWidth = 16;
constexpr int FrameAllowanceHeight = 48;

// A box that shows its text line for line as written: no wrapping, blanks kept. A text too
// large for the screen scrolls inside the box, so the box and its OK button stay on screen.
class TextBox : public QDialog {
public:
    TextBox(const TMessageBoxRequest& request, QWidget* owner) : QDialog(owner) {
        setWindowTitle(QString::fromStdString(request.Caption.value_or("Error")));
        auto* grid = new QGridLayout(this);
        grid->setSizeConstraint(QLayout::SetFixedSize);
        if (const auto icon = IconOf(request.Flags)) {
            auto* iconLabel = new QLabel(this);
            iconLabel->setObjectName(QStringLiteral("Icon"));
            const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
            iconLabel->setPixmap(style()->standardIcon(*icon, nullptr, this).pixmap(size));
            iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
            grid->addWidget(iconLabel, 0, 0);
        }
        text = new QLabel(this);
        text->setObjectName(QStringLiteral("Text"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(false);
        text->setText(QString::fromStdString(request.Text));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("Scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setBackgroundRole(QPalette::Window);
        scroll->setWidget(text);
        grid->addWidget(scroll, 0, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        buttons->setCenterButtons(
            style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        grid->addWidget(buttons, 1, 0, 1, 2);
        FitToScreen();
    }

private:
    // The text area takes the whole text where the screen allows, and scrolls where it does not.
    void FitToScreen() {
        QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
        const QSize room = available - QSize(FrameAllowanceWidth, FrameAllowanceHeight);
        text->resize(text->sizeHint());
        scroll->setFixedSize(0, 0);
        layout()->activate();
        const QSize chrome = sizeHint();
        const QSize textRoom = (room - chrome).expandedTo(QSize(100, 100));
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
        QSize area = text->size();
        bool tall = area.height() > textRoom.height();
        bool wide = area.width() + (tall ? bar : 0) > textRoom.width();
        tall = tall || area.height() + (wide ? bar : 0) > textRoom.height();
        if (tall)
            area = QSize(area.width() + bar, textRoom.height());
        if (wide)
            area = QSize(textRoom.width(), std::min(area.height() + bar, textRoom.height()));
        // Bars decided here: the area's own guess keeps a bar it showed while it was small.
        scroll->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        scroll->setFixedSize(area);
        layout()->activate();
    }

    QLabel* text;
    QScrollArea* scroll;
};

// Both kinds run a nested event loop, so block messages go on being dispatched.
int ShowTextBox(const TMessageBoxRequest& request) {
    QWidget* owner = nullptr;
    if (request.Kind == TMessageBoxKind::System && Application)
        owner = Application->Handle();
    TextBox box(request, owner);
    // The application box disables every window; the System kind only its hidden owner.
    box.setWindowModality(request.Kind == TMessageBoxKind::Application ? Qt::ApplicationModal
                                                                       : Qt::WindowModal);
    box.exec();
    return IDOK;
}

} // namespace

void SetMessageBoxPresenter(TMessageBoxPresenter presenter) {
    CurrentPresenter() = std::move(presenter);
}

int PresentMessageBox(const TMessageBoxRequest& request) {
    if (CurrentPresenter())
        return CurrentPresenter()(request);
    return ShowTextBox(request);
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT flags) {
    TMessageBoxRequest request{TMessageBoxKind::System, text ? text : "", std::nullopt, flags};
    if (caption)
        request.Caption = caption;
    return PresentMessageBox(request);
}
