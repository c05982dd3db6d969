// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's device list on a real server while outputs come and go: null sinks loaded
// and unloaded beside the test sink. The selection follows the chosen sink's monitor by its name
// on the server; once that is gone, Start says so and records nothing.
#include "app/Form1.h"
#include "platform/mmsystem/Driver.h"
#include "platform/pulse/TestServer.h"
#include "platform/vcl/Dialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The server's short listing as rows of columns.
std::vector<std::vector<std::string>> Rows(const std::string& what) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(Shell("pactl list short " + what + " 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;)
            row.push_back(word);
        if (!row.empty())
            rows.push_back(row);
    }
    return rows;
}

// The index of a source, or "" while the server lists none by that name.
std::string SourceIndex(const std::string& name) {
    for (const auto& row : Rows("sources"))
        if (row.size() > 1 && row[1] == name)
            return row[0];
    return "";
}

bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// An output of its own, whose monitor is an input: there as long as the object lives, unless
// unloaded before.
class NullSink {
public:
    explicit NullSink(const std::string& letter)
        : sink("quorvane_follow_" + letter), monitor(sink + ".monitor") {
        module = Shell("pactl load-module module-null-sink sink_name=" + sink +
                       " sink_properties=device.description=Follow" + letter);
        while (!module.empty() && (module.back() == '\n' || module.back() == ' '))
            module.pop_back();
        WaitFor([this] { return !SourceIndex(monitor).empty(); });
    }
    ~NullSink() { Unload(); }
    void Unload() {
        if (module.empty())
            return;
        Shell("pactl unload-module " + module);
        module.clear();
        WaitFor([this] { return SourceIndex(monitor).empty(); });
    }

    const std::string sink;
    const std::string monitor;

private:
    std::string module;
};

class DeviceListE2E : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxPresenter([this](const TMessageBoxRequest& r) {
            boxes.push_back(r);
            return IDOK;
        });
        mmsystem::InstallDriver(nullptr);
    }
    void TearDown() override {
        form.reset();
        SetMessageBoxPresenter({});
    }
    void Choose(const std::string& source) {
        const int entry = form->DeviceSelectCombo->findData(QString::fromStdString(source));
        ASSERT_GE(entry, 0) << source << " is not listed";
        form->DeviceSelectCombo->SetItemIndex(entry);
    }
    // The sources the server records from for a client now.
    static std::vector<std::string> RecordedSources() {
        std::vector<std::string> sources;
        for (const auto& row : Rows("source-outputs"))
            if (row.size() > 1)
                sources.push_back(row[1]);
        return sources;
    }

    std::unique_ptr<TForm1> form;
    std::vector<TMessageBoxRequest> boxes;
};

TEST_F(DeviceListE2E, SelectionFollowsTheChosenMonitorWhenAnotherOutputLeaves) {
    // C is not the last input, so a selection kept by position would move on to E.
    NullSink a("a"), b("b"), c("c"), e("e");
    form = std::make_unique<TForm1>(nullptr);
    Choose(c.monitor);
    const std::string listed = form->DeviceSelectCombo->currentText().toStdString();
    b.Unload();
    form->DeviceSelectCombo->OnDropDown();
    EXPECT_EQ(form->DeviceSelectCombo->currentData().toString().toStdString(), c.monitor);
    EXPECT_EQ(form->DeviceSelectCombo->currentText().toStdString(), listed);

    form->StartButtonClick(form.get());
    ASSERT_TRUE(form->Recording) << (boxes.empty() ? "" : boxes[0].Text);
    const std::string recorded = SourceIndex(c.monitor);
    EXPECT_TRUE(WaitFor([&] { return RecordedSources() == std::vector<std::string>{recorded}; }))
        << "the server records from another source than " << c.monitor;
    form->StopButtonClick(form.get());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DeviceListE2E, StartRecordsNothingOnceTheChosenMonitorIsGone) {
    NullSink a("a"), d("d");
    form = std::make_unique<TForm1>(nullptr);
    Choose(d.monitor);
    d.Unload();
    form->StartButtonClick(form.get());
    EXPECT_FALSE(form->Recording);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption,
              std::optional<std::string>("Failed to open waveform input device."));
    EXPECT_EQ(boxes[0].Text,
              "There is no driver for this device, or the device is no longer connected.");
    EXPECT_EQ(form->DeviceSelectCombo->ItemIndex(), -1);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(RecordedSources().empty()) << "something is being recorded";
}

} // namespace
