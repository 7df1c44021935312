#pragma once

#include "wizard/Application.h"

#include <QList>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

class TWizardForm;

// Where the project's own files are, for tests that place them in a start directory.
QString SourceFile(const QString &relative);

// Starts the real wizard for one test: a fresh start directory (made the working directory,
// with the sample devices.ini in it), the windows made by the real start-up function and
// the welcome window shown. Stop() ends it and fails the test when a box or dialog went
// unanswered, a queued answer was left over, or a window stayed on screen.
class TWizardFixture
{
  public:
    void Start();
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

// The wizard windows in the order of the chain, welcome first, upload last.
QList<TWizardForm *> ChainOfWindows();

// The wizard windows that are visible now.
QList<TWizardForm *> VisibleWizardWindows();

// Runs action on the modal window that the next step opens, from inside its event loop.
void WhenModal(std::function<void(QWidget *)> action);

// Puts the message boxes and file dialogs into test mode.
void EnterTestMode();

// Sets up the offscreen platform, the wizard's application object and the hooks' test mode.
template <typename Test> int RunWindowTests(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The recent jobs and any other user setting go to a scratch home, never the tester's.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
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
