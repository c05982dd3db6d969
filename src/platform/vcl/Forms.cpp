// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vcl/Forms.h"

#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QSocketNotifier>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

TApplication* Application = nullptr;

namespace {

// A session ending, a terminal closing or a Ctrl+C in it asks the program to close as the
// window's close button does: the device is closed and the program ends with 0. The handler only
// wakes the loop; the closing runs there.
int closeSignalPipe[2] = {-1, -1};

void OnCloseSignal(int) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = write(closeSignalPipe[1], &wake, 1);
}

class CloseSignals {
public:
    explicit CloseSignals(TForm* mainForm) {
        if (pipe2(closeSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        notifier = std::make_unique<QSocketNotifier>(closeSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, mainForm, [mainForm] {
            char drained[16];
            while (read(closeSignalPipe[0], drained, sizeof drained) > 0) {
            }
            mainForm->close();
        });
        struct sigaction action {};
        action.sa_handler = OnCloseSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            sigaction(Signals[i], &action, &previous[i]);
    }
    ~CloseSignals() {
        if (!notifier)
            return;
        for (std::size_t i = 0; i < std::size(Signals); ++i)
            sigaction(Signals[i], &previous[i], nullptr);
        notifier.reset();
        close(closeSignalPipe[0]);
        close(closeSignalPipe[1]);
        closeSignalPipe[0] = closeSignalPipe[1] = -1;
    }
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

private:
    static constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction previous[std::size(Signals)]{};
    std::unique_ptr<QSocketNotifier> notifier;
};

// Ends the process with 0 unless disarmed within the bound. Armed only once the loop has ended,
// when closing has released the device: what is left is the windows' and the toolkit's teardown
// (on Wayland the display's event thread has been seen to hang in it), with nothing in it for
// the user.
class TeardownWatch {
public:
    explicit TeardownWatch(std::chrono::milliseconds bound)
        : watch([this, bound] {
              std::unique_lock held(lock);
              if (!done.wait_for(held, bound, [this] { return finished; })) {
                  std::fflush(nullptr);
                  _exit(0);
              }
          }) {}
    ~TeardownWatch() {
        {
            std::lock_guard held(lock);
            finished = true;
        }
        done.notify_all();
        watch.join();
    }
    TeardownWatch(const TeardownWatch&) = delete;
    TeardownWatch& operator=(const TeardownWatch&) = delete;

private:
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread watch; // last: starts once the rest is made
};

} // namespace

QFont FormFont() {
    // DejaVu Sans where there is no other.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(8);
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

TForm::TForm(QWidget* owner)
    : QMainWindow(owner), client(new QWidget(this)), ratio(devicePixelRatioF()) {
    // Before any control is made: labels are sized from their text in this font.
    setFont(FormFont());
    setCentralWidget(client);
    client->installEventFilter(this);
}

void TForm::Dispatch(TMessage& message) {
    DefaultHandler(message);
}

void TForm::DefaultHandler(TMessage& message) {
    message.Result = 0;
}

bool TForm::event(QEvent* event) {
    if (event->type() == TMessageEvent::EventType()) {
        auto* message = static_cast<TMessageEvent*>(event);
        if (!message->Withdrawn())
            Dispatch(message->Message);
        return true;
    }
    const bool handled = QMainWindow::event(event);
    // Moved to another screen, or the screen's own ratio changed.
    bool screenChange = event->type() == QEvent::ScreenChangeInternal;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    screenChange = screenChange || event->type() == QEvent::DevicePixelRatioChange;
#endif
    if (screenChange && devicePixelRatioF() != ratio) {
        ratio = devicePixelRatioF();
        AfterMonitorDpiChanged();
    }
    return handled;
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client && event->type() == QEvent::Resize)
        ClientResized();
    return QMainWindow::eventFilter(watched, event);
}

void TForm::closeEvent(QCloseEvent* event) {
    Closing();
    QMainWindow::closeEvent(event);
    // Closing the main form ends the loop, whatever other forms are open.
    if (event->isAccepted() && Application && Application->MainForm() == this)
        QCoreApplication::quit();
}

TApplication::TApplication(int& argc, char** argv) : previous(Application) {
    if (!QCoreApplication::instance())
        qt = std::make_unique<QApplication>(argc, argv);
    Application = this;
}

TApplication::~TApplication() {
    std::optional<TeardownWatch> watch;
    if (qt && teardownBound.count() > 0)
        watch.emplace(teardownBound);
    forms.clear();
    hiddenWindow.reset();
    if (Application == this)
        Application = previous;
    qt.reset();
}

void TApplication::Initialize() {
    QApplication::setQuitOnLastWindowClosed(false);
    // The default for what the forms do not make themselves; a theme may change it later.
    QFont font = FormFont();
    font.setResolveMask(0);
    QApplication::setFont(font);
    hiddenWindow = std::make_unique<QWidget>();
}

void TApplication::SetTitle(const std::string& value) {
    title = value;
    // Only the name: a display name would be appended to every window caption on X11.
    QApplication::setApplicationName(QString::fromStdString(value));
}

void TApplication::Adopt(QWidget* form, TForm* asMain) {
    forms.emplace_back(form);
    if (!mainForm && asMain) {
        mainForm = asMain;
    }
}

void TApplication::Run() {
    if (!mainForm)
        return;
    CloseSignals closeSignals(mainForm);
    mainForm->show();
    QApplication::exec();
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
    return PresentMessageBox({TMessageBoxKind::Application, text, caption, flags});
}

void TApplication::ShowException(const Exception& e) {
    MessageBox(e.Message(), title, MB_ICONERROR);
}
