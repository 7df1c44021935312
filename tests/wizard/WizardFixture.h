#pragma once

#include "OwnEnvironment.h"
#include "temp_dir.h"
#include "wizard/controls/Application.h"

#include <QFile>
#include <QList>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

class TLoaderConsole;
class TWizardForm;

// The system's words for an error number, in the language the program runs in: tests compare
// our part of a message and take the rest from here, never from a wording of their own.
QString SystemError(int error);

// Where the project's own files are, for tests that place them in a start directory.
QString SourceFile(const QString &relative);

// WriteBytes for a name and bytes as Qt holds them, the name encoded as Qt gives it the system.
inline void WriteBytes(const QString &path, const QByteArray &bytes,
                       TFileMode mode = TFileMode::Plain)
{
    WriteBytes(QFile::encodeName(path).toStdString(),
               std::string_view(bytes.constData(), std::size_t(bytes.size())), mode);
}

// Starts the real wizard for one test: a fresh start directory (made the working directory,
// with the sample devices.ini in it), the windows made by the real start-up function, then
// every other window and the About box, and the welcome window shown. Stop() ends it and
// fails the test when a box or dialog went unanswered, a queued answer was left over, or a
// window stayed on screen.
class TWizardFixture
{
  public:
    void Start();
    // Back to the windows start-up makes, as a run that has used no other window yet.
    void KeepOnlyStartUpWindows();
    void Stop();

    QString StartDir() const { return startDir_->path(); }

  private:
    std::unique_ptr<QTemporaryDir> startDir_;
    QString previousDir_;
};

// The control of that name on a window, found from outside as a user sees it; a missing one
// ends the test program, as every later step would only fail less clearly.
template <typename Control> Control *Find(QWidget *form, const char *name)
{
    auto *control = form->findChild<Control *>(QLatin1String(name));
    if (!control)
        qFatal("no %s on %s", name, qPrintable(form->windowTitle()));
    return control;
}

inline QPushButton *Button(QWidget *form, const char *name)
{
    return Find<QPushButton>(form, name);
}

inline void Click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Makes every window and the About box that aren't there yet, as a test may use any of them.
void MakeEveryWindow();

// The top-level window of that object name, such as an image view; nullptr when there is none.
QWidget *TopLevelWindow(const char *name);

// The wizard windows in the order of the chain, welcome first, upload last.
QList<TWizardForm *> ChainOfWindows();

// Every window the user can meet: the chain, the About box, the help viewer and the console,
// each shown once so that its layout has placed its controls, and hidden again.
QList<QWidget *> EveryWindow(TLoaderConsole &console);

// A dark palette as desktops' dark themes give, with their light link colour.
QPalette DarkPalette();

// The wizard windows that are visible now.
QList<TWizardForm *> VisibleWizardWindows();

// Shows form and hides every other window of the chain.
void ShowOnly(TWizardForm *form);

// What the device and image file windows ask for before "Next >" lets the user on.
void FillRequiredEntries();

// One data row per window of the chain, its index in the column "index".
void AddWindowRows();

// The whole file, or "<missing NAME>" when it can't be read.
QByteArray Contents(const QString &file);

// The loader and the staged images live beside the running program: for a test, beside the
// test program, where the built ZVSEND (or a stand-in) is put.
QString ProgramFolder();
QString BuiltLoader();
// Copies the loader at from beside the test program as ZVSEND.
void PlaceLoader(const QString &from);

// Presses a key on whatever has the focus, as a user at the keyboard does.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Runs action on the modal window that the next step opens, from inside its event loop.
void WhenModal(std::function<void(QWidget *)> action);

// Puts the message boxes and file dialogs into test mode.
void EnterTestMode();

// Sets up the offscreen platform, the test's own environment (OwnEnvironment.h), the wizard's
// application object and the hooks' test mode.
template <typename Test> int RunWindowTests(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    OwnTestEnvironment(argc, argv, TBus::Private);
    TApplication application(argc, argv);
    EnterTestMode();
    Test test;
    return QTest::qExec(&test, argc, argv);
}

#define ZV_WINDOW_TEST_MAIN(Test)                                                                  \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        return RunWindowTests<Test>(argc, argv);                                                   \
    }
