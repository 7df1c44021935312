/*
 * Sets up a complete wizard for each window test and checks afterwards that the test left nothing
 * behind. Start moves into a temporary folder holding a copy of devices.ini, clears the dialogs'
 * test hooks and makes the windows; Stop collects leftovers, takes everything down and only then
 * reports. The free functions between and after them work on the global window pointers, so they
 * need the windows they touch to exist.
 */
#include "WizardFixture.h"

#include "platform/paths.h"
#include "wizard/Shell.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/HelpViewer.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/AboutUnit.h"
#include "wizard/windows/LoaderConsole.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/WizardForm.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QLineEdit>
#include <QListWidget>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstring>

void EnterTestMode()
{
    TMessageBox::SetTestMode(true);
    TFileDialog::SetTestMode(true);
    // Any window test may press "Upload"; the console must not wait for an "OK" nobody sends.
    TLoaderConsole::SetTestMode(true);
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString SourceFile(const QString &relative)
{
    return QStringLiteral(ZV_SOURCE_DIR "/") + relative;
}

void TWizardFixture::Start()
{
    previousDir_ = QDir::currentPath();
    startDir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(startDir_->isValid());
    QVERIFY(QFile::copy(SourceFile(QStringLiteral("resources/devices.ini")),
                        startDir_->filePath(QStringLiteral("devices.ini"))));
    QVERIFY(QDir::setCurrent(startDir_->path()));
    TMessageBox::ResetTestHooks();
    TFileDialog::ResetTestHooks();
    TLoaderConsole::ResetTestHooks();
    TApplication::Instance()->ResetTerminated();
    CreateWizardForms();
    MakeEveryWindow();
    st7_screen1->show();
}

// Also makes the windows that a normal start leaves for later, so that tests can reach them
// through their global pointers. The About box is handled apart from the list.
void MakeEveryWindow()
{
    for (const TWindowEntry &entry : WizardWindows())
        MakeWindow(entry.Window);
    MakeAboutBox();
}

void TWizardFixture::KeepOnlyStartUpWindows()
{
    delete AboutBox;
    // The pointer is global, so it is cleared at once; deleting it again is then harmless.
    AboutBox = nullptr;
    for (const TWindowEntry &entry : WizardWindows())
        if (!entry.MadeAtStartUp)
            DestroyWindow(entry.Window);
}

void TWizardFixture::Stop()
{
    // Faults are gathered before the resets below wipe the records, and reported on the last line,
    // because a failing QVERIFY2 returns and would skip the cleanup.
    QStringList faults;
    for (const TMessageBox::TShown &box : TMessageBox::Shown()) {
        if (!box.Answered)
            faults << QStringLiteral("unanswered box \"%1\": %2").arg(box.Title, box.Text);
    }
    // An answer left over means that a box the test expected never came up.
    if (TMessageBox::PendingAnswers() > 0)
        faults << QStringLiteral("%1 box answer(s) left unused").arg(TMessageBox::PendingAnswers());
    if (TFileDialog::UnansweredCount() > 0)
        faults
            << QStringLiteral("%1 file dialog(s) unanswered").arg(TFileDialog::UnansweredCount());
    if (TFileDialog::PendingAnswers() > 0)
        faults << QStringLiteral("%1 file name(s) left unused").arg(TFileDialog::PendingAnswers());
    if (QWidget *modal = QApplication::activeModalWidget()) {
        faults << QStringLiteral("modal window left open: %1").arg(modal->windowTitle());
        modal->close();
    }

    DestroyWizardForms();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            faults << QStringLiteral("stray window left visible: %1 (%2)")
                          .arg(widget->windowTitle(), widget->metaObject()->className());
            widget->hide();
        }
    }
    TMessageBox::ResetTestHooks();
    TFileDialog::ResetTestHooks();
    TLoaderConsole::ResetTestHooks();
    // Leaves the temporary folder before it is deleted, so the process never stands in a folder
    // that is gone.
    QDir::setCurrent(previousDir_);
    startDir_.reset();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QWidget *TopLevelWindow(const char *name)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String(name))
            return window;
    return nullptr;
}

QList<TWizardForm *> ChainOfWindows()
{
    // The order is not that of the numbers: st7_screen8 stands before st7_screen7. The list is
    // built at each call, since windows can be destroyed and made again.
    return {st7_screen1, st7_screen2, st7_screen3, st7_screen5,
            st7_screen6, st7_screen8, st7_screen7};
}

QList<QWidget *> EveryWindow(TLoaderConsole &console)
{
    QList<QWidget *> windows;
    for (TWizardForm *form : ChainOfWindows())
        windows << form;
    windows << AboutBox << THelpViewer::Instance() << &console;
    for (QWidget *window : windows) {
        // Each window is shown once so that its pending show and layout events are handled, then
        // returned to the visibility it had.
        const bool shown = window->isVisible();
        window->show();
        QApplication::processEvents();
        window->setVisible(shown);
    }
    return windows;
}

QPalette DarkPalette()
{
    const QColor window(0x35, 0x35, 0x35);
    // Qt derives the remaining shades from these two colours. The calls below name no colour
    // group, so they set disabled and inactive widgets alike.
    QPalette dark(window, window);
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Highlight, QColor(0x2F, 0x65, 0xCA));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(0x8A, 0xB4, 0xF8));
    dark.setColor(QPalette::LinkVisited, QColor(0xC5, 0x8A, 0xF9));
    return dark;
}

QList<TWizardForm *> VisibleWizardWindows()
{
    QList<TWizardForm *> visible;
    for (TWizardForm *form : ChainOfWindows()) {
        if (form->isVisible())
            visible << form;
    }
    return visible;
}

void WhenModal(std::function<void(QWidget *)> action)
{
    // Runs at the next pass of the event loop. Call this before opening a modal window: its own
    // loop then runs the action while the test is blocked in it. The action gets null when no
    // modal window is open.
    QTimer::singleShot(0, [action] { action(QApplication::activeModalWidget()); });
}

void ShowOnly(TWizardForm *form)
{
    form->show();
    for (TWizardForm *other : ChainOfWindows()) {
        if (other != form)
            other->hide();
    }
}

void FillRequiredEntries()
{
    auto *devices = st7_screen2->findChild<QListWidget *>(QStringLiteral("ListBox1"));
    // value(0) gives null when the device isn't in the list, where indexing an empty list would be
    // out of range.
    devices->setCurrentItem(
        devices->findItems(QStringLiteral("ST7FLITE39F2"), Qt::MatchExactly).value(0));
    // As the device window's "Next >" leaves it, for the image window's check of the image.
    st7_screen1->Params.DeviceName = "ST7FLITE39F2";
    st7_screen3->findChild<QLineEdit *>(QStringLiteral("Edit1"))
        ->setText(SourceFile(QStringLiteral("resources/examples/blink.s19")));
}

void AddWindowRows()
{
    QTest::addColumn<int>("index");
    const char *names[] = {"welcome",        "device",          "image files", "option bytes 1",
                           "option bytes 2", "port and timing", "upload"};
    // The bound must equal the number of names. The indexes follow ChainOfWindows: "device" is 1,
    // as st7_screen2 is there.
    for (int i = 0; i < 7; ++i)
        QTest::newRow(names[i]) << i;
}

QByteArray Contents(const QString &file)
{
    QFile f(file);
    // A marker instead of an empty result, so that a comparison tells a missing file from an empty
    // one.
    if (!f.open(QIODevice::ReadOnly))
        return "<missing " + QFile::encodeName(file) + ">";
    return f.readAll();
}

QString ProgramFolder()
{
    return QFile::decodeName(QByteArray::fromStdString(ProgramDirectory()));
}

QString BuiltLoader()
{
    // Goes up three folders from the test program's own, so it depends on the depth of the build
    // tree.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../../dist/ZVSEND");
}

void PlaceLoader(const QString &from)
{
    // Joined without a slash, so ProgramFolder has to end in one. The old file is removed first
    // because QFile::copy doesn't overwrite; a failed removal shows up as a failed copy.
    const QString to = ProgramFolder() + QStringLiteral("ZVSEND");
    QFile::remove(to);
    QVERIFY(QFile::copy(from, to));
}

void Press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    // No widget has the focus when none of the program's windows is active; the test then fails
    // here instead of sending a key to null.
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}
