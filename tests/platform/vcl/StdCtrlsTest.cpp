// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/StdCtrls.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <gtest/gtest.h>

namespace {

// OnEnter is the focus moving onto the control; the window coming back to the front or a popup
// closing gives focus back to the control that had it, which is no entry.
TEST(TComboBox, OnEnterFiresWhenFocusArrivesNotWhenItReturns) {
    const struct {
        Qt::FocusReason reason;
        int entries;
    } cases[] = {
        {Qt::MouseFocusReason, 1},    {Qt::TabFocusReason, 1},   {Qt::BacktabFocusReason, 1},
        {Qt::ShortcutFocusReason, 1}, {Qt::OtherFocusReason, 1}, {Qt::ActiveWindowFocusReason, 0},
        {Qt::PopupFocusReason, 0},
    };
    for (const auto& c : cases) {
        TComboBox combo(nullptr);
        int entries = 0;
        combo.OnEnter = [&] { ++entries; };
        QFocusEvent in(QEvent::FocusIn, c.reason);
        QCoreApplication::sendEvent(&combo, &in);
        EXPECT_EQ(entries, c.entries) << "reason " << c.reason;
    }
}

TEST(TComboBox, OnDropDownRunsBeforeTheListOpens) {
    TComboBox combo(nullptr);
    int countAtDropDown = -1;
    combo.OnDropDown = [&] {
        countAtDropDown = combo.count();
        combo.addItem(QStringLiteral("Monitor of Null Output"));
    };
    combo.showPopup();
    EXPECT_EQ(countAtDropDown, 0);
    EXPECT_EQ(combo.count(), 1) << "the list opens with what the handler filled in";
    combo.hidePopup();
}

} // namespace
