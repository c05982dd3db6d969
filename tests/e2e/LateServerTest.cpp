// SPDX-License-Identifier: GPL-3.0-or-later
// A sound server that starts after the program, and goes again: the device list follows it from
// the next refresh on, without a restart.
#include "app/Form1.h"
#include "platform/mmsystem/Driver.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Messages.h"

#include <QCoreApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* MonitorName = "Monitor of Quorvane Test Output";

std::string Script() {
    return std::string(QUORVANE_SOURCE_DIR) + "/scripts/pulse-test-server";
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

std::vector<std::string> Entries(const TForm1& form) {
    std::vector<std::string> names;
    for (int i = 0; i < form.DeviceSelectCombo->count(); ++i)
        names.push_back(form.DeviceSelectCombo->itemText(i).toStdString());
    return names;
}

int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    return -1;
}

// Counts the block messages that reach the window's Dispatch.
class BlockCounter : public QObject {
public:
    explicit BlockCounter(TForm1& form) : form(form) { form.installEventFilter(this); }
    ~BlockCounter() override { form.removeEventFilter(this); }
    int blocks = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == TMessageEvent::EventType() && !static_cast<TMessageEvent*>(e)->Withdrawn())
            ++blocks;
        return false;
    }

private:
    TForm1& form;
};

TEST(LateServer, IsUsedFromTheNextRefreshOn) {
    char dir[] = "/tmp/quorvane-late-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The address the server will have; nothing listens there yet.
    const std::string address = "unix:" + std::string(dir) + "/runtime/native";
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string savedServer = saved ? saved : "";
    setenv("PULSE_SERVER", address.c_str(), 1);
    mmsystem::InstallDriver(nullptr);
    std::vector<TMessageBoxRequest> boxes;
    SetMessageBoxPresenter([&](const TMessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    struct Cleanup {
        std::string dir, saved;
        bool hadServer;
        ~Cleanup() {
            SetMessageBoxPresenter({});
            mmsystem::InstallDriver(nullptr);
            Shell(Script() + " stop " + dir + " >/dev/null 2>&1");
            if (hadServer)
                setenv("PULSE_SERVER", saved.c_str(), 1);
            else
                unsetenv("PULSE_SERVER");
        }
    } cleanup{dir, savedServer, saved != nullptr};

    auto form = std::make_unique<TForm1>(nullptr);
    EXPECT_EQ(IndexOf(Entries(*form), MonitorName), -1);

    ASSERT_EQ(Shell("QUORVANE_PULSE_EXIT_IDLE=20 " + Script() + " start " + std::string(dir) +
                    " >/dev/null"),
              0);
    form->DeviceSelectComboDropDown(form->DeviceSelectCombo);
    const int monitor = IndexOf(Entries(*form), MonitorName);
    ASSERT_GE(monitor, 0) << "the server that started is not used";

    form->DeviceSelectCombo->SetItemIndex(monitor);
    {
        BlockCounter counter(*form);
        form->StartButtonClick(form->StartButton);
        ASSERT_TRUE(form->Recording) << (boxes.empty() ? "" : boxes[0].Text);
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             counter.blocks < 8 && std::chrono::steady_clock::now() < until;)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_GE(counter.blocks, 8);
        // A server stopped (SIGSTOP) while recording delivers nothing more: Stop gives up on
        // the queued blocks soon and closes without waiting on the server.
        pid_t pid = 0;
        std::ifstream(std::string(dir) + "/runtime/pid") >> pid;
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        std::this_thread::sleep_for(200ms); // what was in flight has arrived
        QCoreApplication::processEvents();
        const auto begin = std::chrono::steady_clock::now();
        form->StopButtonClick(form->StopButton);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - begin)
                            .count();
        kill(pid, SIGCONT);
        std::printf("Stop with the server stopped: %lld ms\n", static_cast<long long>(ms));
        RecordProperty("stop_stopped_server_ms", std::to_string(ms));
        EXPECT_LT(ms, 1000); // about a quarter of a second; the header bound alone is 2 s
        EXPECT_FALSE(form->Recording);
        EXPECT_TRUE(boxes.empty());
    }

    // Gone again: the next refresh falls back to what ALSA offers, and Start says why it fails.
    ASSERT_EQ(Shell(Script() + " stop " + std::string(dir) + " >/dev/null"), 0);
    form->DeviceSelectComboDropDown(form->DeviceSelectCombo);
    EXPECT_EQ(IndexOf(Entries(*form), MonitorName), -1);
    form.reset();
}

} // namespace
