/*
 * Runs uploads through the upload window's button, in most cases with a shell script written over
 * the loader, and checks what the console showed. Preparation has a fixed order: loader and time
 * limit, job, window, click. One test reads the finished text from the console's static list of
 * transcripts, for three endings of a run. The other turns the console's test mode off, so the
 * dialog really opens, and watches it from a timer while the click is still being handled.
 */
#include "UploadWindowTest.h"

#include "core/option_word.h"
#include "job/batch_upload.h"
#include "job/open_record_store.h"
#include "job/records/sqlite_record_store.h"
#include "job/upload_checks.h"
#include "platform/paths.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/RadioGroup.h"
#include "wizard/controls/SpinEdit.h"
#include "wizard/windows/LoaderConsole.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/RecentJobs.h"
#include "wizard/windows/SerialDialog.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// The loader's console during an upload: its output, how the run ended, and the wizard waiting
// behind it.
class TestUploadConsole : public TUploadWindowTest
{
    Q_OBJECT
  private slots:
    void theConsoleShowsTheLoadersOutputAndHowItEnded_data()
    {
        // An empty loader writes no script and selects the refusal checks, where expected is just
        // the start of the text instead of everything after the first line.
        QTest::addColumn<QByteArray>("loader");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused job, exit code 1")
            << QByteArray() << 30000 << QStringLiteral("Device: NO-SUCH-CHIP\n");
        // The script's CR LF must come out as one line end, and "second" gets the line end it
        // lacks, so a blank line still precedes the verdict.
        QTest::newRow("output without a final line end")
            << QByteArray("#!/bin/sh\nprintf 'first\\r\\nsecond'\nexit 7\n") << 30000
            << QStringLiteral("first\nsecond\n\nFailed: ZVSEND ended with exit code 7.");
        // exec turns the shell into sleep, so stopping the process leaves no child behind that
        // holds the output open. The limit is in milliseconds: 1000 is reported as 1 second.
        QTest::newRow("stopped at the time limit")
            << QByteArray("#!/bin/sh\necho waiting for the programmer\nexec sleep 30\n") << 1000
            << QStringLiteral(
                   "waiting for the programmer\n\nTime limit: ZVSEND was stopped after 1 second.");
    }
    void theConsoleShowsTheLoadersOutputAndHowItEnded()
    {
        QFETCH(QByteArray, loader);
        QFETCH(int, timeout);
        QFETCH(QString, expected);

        if (!loader.isEmpty())
            WriteBytes(ProgramFolder() + QStringLiteral("ZVSEND"), loader, TFileMode::Executable);
        // Static, so it is set for every row and none inherits the limit of the row before.
        Tst7_screen7::LoaderTimeout = timeout;
        ChooseJob(false);
        if (loader.isEmpty())
            st7_screen1->Params.DeviceName = "NO-SUCH-CHIP";
        ShowUploadWindow();
        Click(Button(st7_screen7, "Button5"));

        QVERIFY(TMessageBox::Shown().empty());
        QCOMPARE(TLoaderConsole::Transcripts().size(), 1);
        const QString console = TLoaderConsole::Transcripts().constFirst();
        if (loader.isEmpty()) {
            QVERIFY2(console.startsWith(expected), qPrintable(console));
            QVERIFY2(console.endsWith(
                         QStringLiteral("\n\nRefused: ZVSEND refused the job (exit code 1).")),
                     qPrintable(console));
        } else {
            // The staged image's checksums come first, then the loader's own report.
            QVERIFY2(console.startsWith(QStringLiteral("Flash: CRC-32 of flash ")),
                     qPrintable(console));
            // Dropping field 0 removes the checksum line, which depends on the image. This job has
            // no EEPROM image, so there is one such line.
            QCOMPARE(console.section(QLatin1Char('\n'), 1), expected);
        }
    }

    void theWizardWaitsBehindTheConsoleUntilOK()
    {
        TLoaderConsole::SetTestMode(false);
        WriteBytes(ProgramFolder() + QStringLiteral("ZVSEND"),
                   "#!/bin/sh\necho transferring\nsleep 1.2\necho done\n", TFileMode::Executable);
        ChooseJob(false);
        ShowUploadWindow();

        // The flags start at the values that fail, so a watcher that never sees the console can't
        // pass the test.
        struct {
            bool modalWhileRunning = false;
            bool okWhileRunning = true;
            QString outputWhileRunning;
            QString elapsedAtEnd;
            QString textAtEnd;
            int timerTicks = 0;
        } seen;
        QTimer watcher;
        watcher.setInterval(100);
        connect(&watcher, &QTimer::timeout, [&seen] {
            auto *console = qobject_cast<TLoaderConsole *>(QApplication::activeModalWidget());
            if (!console)
                return;
            ++seen.timerTicks;
            if (!console->OKButton->isEnabled()) {
                seen.modalWhileRunning = console->isVisible() && console->isModal();
                seen.okWhileRunning = false;
                // The first sight of the output is kept. It is compared exactly later, without
                // "done", which proves that text appears while the loader still runs.
                if (seen.outputWhileRunning.isEmpty() &&
                    console->Text().contains(QStringLiteral("transferring")))
                    seen.outputWhileRunning = console->Text();
                return;
            }
            // OK is enabled, so the run is over. Both texts are read before the click that closes
            // the dialog and lets the outer Click return.
            seen.elapsedAtEnd = console->ElapsedText();
            seen.textAtEnd = console->Text();
            QTest::mouseClick(console->OKButton, Qt::LeftButton);
        });
        watcher.start();
        Click(Button(st7_screen7, "Button5"));
        watcher.stop();
        // Restored before the first check, because a failed check returns at once and would leave
        // later tests with real dialogs.
        TLoaderConsole::SetTestMode(true);

        QVERIFY(seen.timerTicks > 5);
        QVERIFY(seen.modalWhileRunning);
        QVERIFY(!seen.okWhileRunning);
        QCOMPARE(seen.outputWhileRunning.section(QLatin1Char('\n'), 1),
                 QStringLiteral("transferring\n"));
        QCOMPARE(seen.textAtEnd.section(QLatin1Char('\n'), 1),
                 QStringLiteral(
                     "transferring\ndone\n\nDone: ZVSEND transferred the job (exit code 0)."));
        // The script sleeps 1.2 seconds, which rules out 0:00; up to 0:09 leaves room for a slow
        // machine.
        QVERIFY2(QRegularExpression(QStringLiteral("^Elapsed time: 0:0[1-9]$"))
                     .match(seen.elapsedAtEnd)
                     .hasMatch(),
                 qPrintable(seen.elapsedAtEnd));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(TMessageBox::Shown().empty());
    }
};

ZV_WINDOW_TEST_MAIN(TestUploadConsole)

#include "test_upload_console.moc"
