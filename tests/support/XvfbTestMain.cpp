// SPDX-License-Identifier: GPL-3.0-or-later
// gtest main for tests of the real X11 path: an Xvfb of the test's own, Qt's xcb platform on it,
// and one application object for the whole run.
#include "e2e/Desktop.h"
#include "platform/vcl/Forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // The server outlives the application object.
    e2e::Xvfb x;
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    TApplication application(argc, argv);
    application.Initialize();
    application.SetTitle("Quorvane");
    return RUN_ALL_TESTS();
}
