// SPDX-License-Identifier: GPL-3.0-or-later
// The application object and the form base class of the class-library stand-in.
#pragma once

#include "platform/vcl/Messages.h"

#include <QFont>
#include <QMainWindow>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QApplication;

// The forms' own face: the class library's 8-point sans. Every property of it is the form's,
// so an application font set by a platform theme or a desktop changes none of its controls.
QFont FormFont();

// The class library's exception class: what start-up failures are thrown as.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A form: a top-level window whose client area is the central widget (the menu bar is not
// part of it). Messages posted to it arrive in Dispatch.
class TForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm(QWidget* owner);
    QWidget* Client() const { return client; }
    HWND Handle() { return this; }

    virtual void Dispatch(TMessage& message);
    // What the inherited Dispatch does with a message no form handles: nothing.
    virtual void DefaultHandler(TMessage& message);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void ClientResized() {}
    virtual void Closing() {}
    // After the window has come to a screen with another device pixel ratio.
    virtual void AfterMonitorDpiChanged() {}
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* client;
    double ratio; // the device pixel ratio last seen
};

class TApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();

    void Initialize();
    std::string Title() const { return title; }
    void SetTitle(const std::string& value);

    // Creates a form owned by the application; the first one is the main form.
    template <class T> void CreateForm(T*& reference) {
        reference = new T(nullptr);
        Adopt(reference, reference);
    }
    TForm* MainForm() const { return mainForm; }
    // Shows the main form and runs the loop until it closes. SIGTERM, SIGINT and SIGHUP close it
    // as its close button does.
    void Run();
    // The program's entry asks for this once the loop has ended: the forms' and the toolkit's
    // teardown then get this long before the process ends with 0 regardless. Only where this
    // object made the toolkit's application, so a test's nested one never ends its process.
    void BoundTeardown(std::chrono::milliseconds bound) { teardownBound = bound; }

    // The application object's box, captioned, modal over every window of the program.
    int MessageBox(const std::string& text, const std::string& caption, UINT flags);
    // The standard exception display: an error box captioned with the title.
    void ShowException(const Exception& e);

    // The hidden window that owns system message boxes.
    QWidget* Handle() const { return hiddenWindow.get(); }

private:
    void Adopt(QWidget* form, TForm* asMain);
    void Adopt(QWidget* form, const void*) { Adopt(form, static_cast<TForm*>(nullptr)); }

    TApplication* previous;
    std::unique_ptr<QApplication> qt;
    std::string title;
    TForm* mainForm = nullptr;
    std::vector<std::unique_ptr<QWidget>> forms;
    std::unique_ptr<QWidget> hiddenWindow;
    std::chrono::milliseconds teardownBound{0};
};

extern TApplication* Application;
