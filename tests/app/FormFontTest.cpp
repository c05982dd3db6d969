// SPDX-License-Identifier: GPL-3.0-or-later
// The forms keep their own font whatever the application font a theme or desktop sets.
#include "tests/app/FormFixture.h"

#include "info/CapabilitiesForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

#include <map>

namespace {

// Every widget of a window, by object path, with its geometry.
std::map<std::string, std::string> Geometries(QWidget& window) {
    auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };
    std::map<std::string, std::string> out;
    out["window"] = text(QRect(QPoint(), window.size()));
    int i = 0;
    for (QWidget* w : window.findChildren<QWidget*>())
        out[std::to_string(i++) + " " + w->metaObject()->className()] = text(w->geometry());
    return out;
}

// What a platform theme does: the application font, and the fonts it sets per control class.
void SetThemeFont(int pointSize) {
    QFont font(QStringLiteral("DejaVu Sans"), pointSize);
    QApplication::setFont(font);
    for (const char* className : {"QPushButton", "QGroupBox", "QComboBox", "QLabel", "QMenuBar",
                                  "QPlainTextEdit", "QAbstractItemView"})
        QApplication::setFont(font, className);
}

void ExpectFits(const QWidget& widget, const QString& text, int width) {
    const QFontMetrics metrics(widget.font());
    EXPECT_LE(metrics.horizontalAdvance(QString(text).remove('&')), width)
        << widget.metaObject()->className() << " \"" << text.toStdString() << "\"";
}

class FormFontTest : public FormTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        // The design's geometry, made under the forms' own font as the application font.
        FormTest::SetUp();
        form->show();
        Flush();
        designMain = Geometries(*form);
        TForm2 dialog(nullptr);
        dialog.show();
        Flush();
        designDialog = Geometries(dialog);
        form.reset();

        SetThemeFont(GetParam());
        form = std::make_unique<TForm1>(nullptr);
        form->show();
        Flush();
    }
    void TearDown() override {
        form.reset();
        // Back to what the test main set: the forms' face as the application font.
        QFont font = FormFont();
        font.setResolveMask(0);
        QApplication::setFont(font);
        for (const char* className : {"QPushButton", "QGroupBox", "QComboBox", "QLabel", "QMenuBar",
                                      "QPlainTextEdit", "QAbstractItemView"})
            QApplication::setFont(font, className);
        FormTest::TearDown();
    }

    std::map<std::string, std::string> designMain, designDialog;
};

// The face is 8-point sans with 13-pixel lines at 96 dpi.
TEST(FormFont, IsEightPointWithThirteenPixelLines) {
    const QFont font = FormFont();
    EXPECT_EQ(font.pointSize(), 8);
    EXPECT_EQ(QFontMetrics(font).height(), 13);
}

TEST_P(FormFontTest, MainWindowKeepsItsFontGeometryAndWholeTexts) {
    EXPECT_EQ(Geometries(*form), designMain);
    // Menus are windows of their own, sized to their text in the desktop's font.
    for (QWidget* w : form->findChildren<QWidget*>())
        if (w->window() == form.get()) {
            EXPECT_EQ(w->font(), FormFont()) << w->metaObject()->className();
        }
    for (QLabel* label : form->findChildren<QLabel*>())
        ExpectFits(*label, label->text(), label->contentsRect().width());
    for (QPushButton* button : form->findChildren<QPushButton*>())
        ExpectFits(*button, button->text(), button->width() - 8);
    for (QGroupBox* box : form->findChildren<QGroupBox*>())
        ExpectFits(*box, box->title(), box->width() - 16);
    // The device list's entries, in the box and in its drop-down list.
    form->DeviceSelectCombo->showPopup();
    Flush();
    const QAbstractItemView* list = form->DeviceSelectCombo->view();
    EXPECT_EQ(list->font(), FormFont());
    for (int i = 0; i < form->DeviceSelectCombo->count(); ++i) {
        ExpectFits(*form->DeviceSelectCombo, form->DeviceSelectCombo->itemText(i),
                   form->DeviceSelectCombo->width() - 24);
        ExpectFits(*list, form->DeviceSelectCombo->itemText(i), list->viewport()->width());
    }
    form->DeviceSelectCombo->hidePopup();
}

// A font a desktop sets while the program runs changes nothing either.
TEST_P(FormFontTest, FontChangedWhileRunningChangesNothing) {
    SetThemeFont(GetParam() + 4);
    Flush();
    EXPECT_EQ(Geometries(*form), designMain);
    // Menus are windows of their own, sized to their text in the desktop's font.
    for (QWidget* w : form->findChildren<QWidget*>())
        if (w->window() == form.get()) {
            EXPECT_EQ(w->font(), FormFont()) << w->metaObject()->className();
        }
}

TEST_P(FormFontTest, CapabilitiesDialogKeepsItsFontAndGeometry) {
    TForm2 dialog(nullptr);
    dialog.show();
    Flush();
    EXPECT_EQ(Geometries(dialog), designDialog);
    EXPECT_EQ(dialog.font(), FormFont());
    EXPECT_EQ(dialog.Memo1->font(), FormFont());
    ExpectFits(*dialog.Button1, dialog.Button1->text(), dialog.Button1->width() - 8);
}

INSTANTIATE_TEST_SUITE_P(ThemeFonts, FormFontTest, ::testing::Values(10, 14),
                         [](const auto& info) { return std::to_string(info.param) + "pt"; });

} // namespace
