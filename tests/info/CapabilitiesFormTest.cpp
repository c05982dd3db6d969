// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/CapabilitiesForm.h"

#include "SimulatedDevices.h"
#include "info/CapabilitiesReport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// These tests check the capabilities dialog: its fixed design, that OK accepts it, and that
// ShowCapabilitiesReport shows it modally with a fresh report that starts at the top. Each test
// builds a TForm2 with no parent. Tests that show the dialog first schedule a zero-delay timer,
// which fires inside the modal loop, reads the dialog's state and clicks OK so the call returns.
// Tests whose text depends on devices install simulated ones first, so the report does not depend
// on the machine.
TEST(CapabilitiesForm, KeepsItsDesign) {
    TForm2 form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Audio device capabilities");
    EXPECT_EQ(form.size(), QSize(521, 309));
    EXPECT_EQ(form.minimumSize(), QSize(521, 309));
    EXPECT_EQ(form.maximumSize(), QSize(521, 309));
    EXPECT_EQ(form.pos(), QPoint(299, 225));
    // Equal minimum, maximum and current sizes, with no minimize or maximize buttons, keep the
    // dialog at its designed size.
    EXPECT_FALSE(form.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(form.Memo1->geometry(), QRect(8, 8, 505, 249));
    EXPECT_TRUE(form.Memo1->isReadOnly());
    EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The memo keeps its design-time text until a report is put into it.
    EXPECT_EQ(form.Memo1->toPlainText(), "Memo1");

    EXPECT_EQ(form.Button1->geometry(), QRect(232, 272, 75, 25));
    EXPECT_EQ(form.Button1->text(), "&OK");
    // Button1 is the first stop of the focus order, Memo1 the next.
    QWidget* first = form.nextInFocusChain();
    // The focus chain is circular, so reaching the form again ends the walk; widgets without tab
    // focus are skipped because Tab never stops on them.
    while (first != &form && !(first->focusPolicy() & Qt::TabFocus))
        first = first->nextInFocusChain();
    ASSERT_EQ(first, form.Button1);
    QWidget* second = first->nextInFocusChain();
    while (second != &form && !(second->focusPolicy() & Qt::TabFocus))
        second = second->nextInFocusChain();
    EXPECT_EQ(second, form.Memo1);
}

TEST(CapabilitiesForm, OkClosesWithAccept) {
    TForm2 form(nullptr);
    // A zero-delay shot runs only once the event loop turns, which is inside exec, so the click
    // reaches a shown dialog; without it exec would never return.
    QTimer::singleShot(0, form.Button1, &QPushButton::click);
    EXPECT_EQ(form.exec(), QDialog::Accepted);
}

// The memo holds the report's lines, replaced on every run rather than added to.
TEST(CapabilitiesForm, EachRunShowsOneFreshReport) {
    // One device in each section gives the report lines everywhere; the expected lines come from
    // CapabilitiesReport itself, so this checks the display rather than the report's wording.
    infotest::InstalledDevices devices({"Mic"}, {{"Out", WAVECAPS_VOLUME, 0xffff}},
                                       {{"Mix", {{"Master", 4, 1, {{"Line", 2}}}}}});
    QStringList expected;
    for (const std::string& line : CapabilitiesReport())
        expected << QString::fromStdString(line);

    TForm2 form(nullptr);
    // Two runs on one form: if the memo were appended to, the second run would show the report
    // twice and fail the comparison.
    for (int run = 0; run < 2; ++run) {
        QString shown;
        bool wasModal = false;
        QTimer::singleShot(0, &form, [&] {
            wasModal = form.isVisible() && QApplication::activeModalWidget() == &form;
            shown = form.Memo1->toPlainText();
            form.Button1->click();
        });
        ShowCapabilitiesReport(form);
        EXPECT_TRUE(wasModal) << "run " << run;
        // QPlainTextEdit joins its blocks with '\n', so splitting on it gives back one entry per
        // report line.
        EXPECT_EQ(shown.split('\n'), expected) << "run " << run;
        EXPECT_FALSE(form.isVisible());
    }
}

// A report longer than the memo opens at its introduction, not scrolled to its end.
TEST(CapabilitiesForm, ShowsTheReportFromItsFirstLine) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 40; ++i)
        inputs.push_back("Microphone " + std::to_string(i + 1));
    infotest::InstalledDevices devices(inputs, {{"Out", WAVECAPS_VOLUME, 0xffff}}, {});
    TForm2 form(nullptr);
    int scrolledTo = -1, maximum = 0, firstShownLine = -1;
    QTimer::singleShot(0, &form, [&] {
        scrolledTo = form.Memo1->verticalScrollBar()->value();
        maximum = form.Memo1->verticalScrollBar()->maximum();
        // The text position just inside the top-left corner belongs to the first visible block;
        // block 0 is the first introduction line.
        firstShownLine = form.Memo1->cursorForPosition(QPoint(2, 2)).blockNumber();
        form.Button1->click();
    });
    ShowCapabilitiesReport(form);
    EXPECT_GT(maximum, 0) << "the report should be longer than the memo";
    EXPECT_EQ(scrolledTo, 0);
    EXPECT_EQ(firstShownLine, 0);
}

} // namespace
