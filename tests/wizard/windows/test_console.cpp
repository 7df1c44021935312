/*
 * Runs small shell scripts as loaders in a real console and checks how the run ends on the screen
 * and among the processes. RunConsole blocks in the console's Run while a timer hands the console
 * to the test's watch function, which presses the buttons a user would. The watch function must
 * finally click OK, which is enabled once the loader has ended. Scripts and their files live in a
 * temporary current directory, where the hung loader leaves its group number for CheckGroupGone.
 */
#include "WizardFixture.h"

#include "job/recorded_upload.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/LoaderConsole.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace
{

// A loader that reports its process group, says it is waiting and then hangs, with a child of
// its own in the same group.
const QByteArray HungLoader =
    "#!/bin/sh\ncut -d' ' -f5 /proc/$$/stat > group\necho waiting\nsleep 30 & wait\n";

// Members of the group that still run; zombies left to a reaper run nothing.
QStringList RunningInGroup(qint64 group)
{
    QStringList running;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this line, and then counts as gone.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid pgrp ...; the name may hold spaces, so count from its end.
        const QByteArray line = stat.readAll();
        // Two characters are skipped, the bracket and the space after it. "12 (my sh) S 1 40"
        // leaves "S", "1", "40", so the state is field 0 and the group field 2.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z")
            running << QString::fromLatin1(line);
    }
    return running;
}

} // namespace

// The console's Stop button and title-bar close while the loader runs.
class TestConsole : public QObject
{
    Q_OBJECT
  private slots:
    void init()
    {
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
        // The scripts use relative names such as "group" and "report", so the temporary directory
        // has to be the current one.
        previousDir_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work_->path()));
        WriteBytes(QStringLiteral("zv-hung-loader"), HungLoader, TFileMode::Executable);
        // With test mode off the console stays open after the run until OK is clicked.
        TLoaderConsole::SetTestMode(false);
        TMessageBox::ResetTestHooks();
    }
    void cleanup()
    {
        // This comes before the comparisons, because a failing QCOMPARE leaves the function at
        // once.
        TLoaderConsole::SetTestMode(true);
        // Every question must have met a queued answer, and every queued answer must have been
        // used.
        QCOMPARE(TMessageBox::UnansweredCount(), 0);
        QCOMPARE(TMessageBox::PendingAnswers(), 0);
        TMessageBox::ResetTestHooks();
        // The process leaves the directory before it is deleted.
        QDir::setCurrent(previousDir_);
        work_.reset();
    }

    void stopEndsTheLoaderAndItsGroup()
    {
        QElapsedTimer sinceStop;
        // The starting values fail the checks below if the end of the run is never seen: -1 is no
        // valid time, and Stop counts as still enabled.
        qint64 stopToEndMs = -1;
        QString textAtEnd;
        bool stopAtEnd = true;
        const ExecuteResult result = RunConsole([&](TLoaderConsole *console) {
            if (!console->OKButton->isEnabled()) {
                // The running clock doubles as the mark that Stop was clicked, so later ticks do
                // not click again. The script writes its group before it prints "waiting", so the
                // file is there by now.
                if (!sinceStop.isValid() && console->Text().contains(QStringLiteral("waiting"))) {
                    QVERIFY(console->StopButton->isEnabled());
                    sinceStop.start();
                    QTest::mouseClick(console->StopButton, Qt::LeftButton);
                }
                return;
            }
            if (stopToEndMs < 0)
                stopToEndMs = sinceStop.elapsed();
            textAtEnd = console->Text();
            stopAtEnd = console->StopButton->isEnabled();
            QTest::mouseClick(console->OKButton, Qt::LeftButton);
        });

        QVERIFY(sinceStop.isValid());
        QVERIFY(result.Stopped);
        QVERIFY(!result.TimedOut);
        // The time is taken at a watcher tick, so it can include up to about one interval of 100
        // ms. The script's own sleep would last 30 s.
        QVERIFY2(stopToEndMs >= 0 && stopToEndMs < 1500, qPrintable(QString::number(stopToEndMs)));
        QVERIFY(!stopAtEnd);
        // Both "1 second." and "1.5 seconds." match. A blank line sets the result apart from the
        // loader's output.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^waiting\n\nStopped: zv-hung-loader was stopped "
                                              "by the user after \\d+(\\.\\d)? seconds?\\.$"))
                .match(textAtEnd)
                .hasMatch(),
            qPrintable(textAtEnd));
        QVERIFY(TMessageBox::Shown().empty());
        CheckGroupGone();
    }

    // The last line says how the run ended, and a job that was not transferred looks apart.
    void resultLineTellsEachEnding_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("warning");
        QTest::newRow("done") << QByteArray("exit 0") << 30000
                              << QStringLiteral(
                                     "Done: zv-loader transferred the job (exit code 0).")
                              << false;
        QTest::newRow("refused") << QByteArray("exit 1") << 30000
                                 << QStringLiteral(
                                        "Refused: zv-loader refused the job (exit code 1).")
                                 << true;
        QTest::newRow("failed") << QByteArray("exit 7") << 30000
                                << QStringLiteral("Failed: zv-loader ended with exit code 7.")
                                << true;
        // The exec turns the shell itself into sleep, so no child is left behind it. The limit of
        // 500 ms must read as 0.5 seconds.
        QTest::newRow("time limit")
            << QByteArray("exec sleep 30") << 500
            << QStringLiteral("Time limit: zv-loader was stopped after 0.5 seconds.") << true;
    }
    void resultLineTellsEachEnding()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, timeout);
        QFETCH(QString, result);
        QFETCH(bool, warning);
        // Each script prints a line before it ends, so the result is seen to follow output: "exit
        // 1" becomes a script that prints "working" and then exits with 1.
        WriteBytes(QStringLiteral("zv-loader"), "#!/bin/sh\necho working\n" + script + "\n",
                   TFileMode::Executable);

        // In test mode Run returns without a click on OK, so this test needs no watcher.
        TLoaderConsole::SetTestMode(true);
        TLoaderConsole console;
        console.Run("zv-loader", timeout);
        QCOMPARE(console.Text(), QStringLiteral("working\n\n") + result);
        QCOMPARE(console.Result->text(), result);
        console.Result->ensurePolished();
        // The elapsed time label serves as the ordinary text colour. The result must differ from
        // it exactly when the row expects a warning.
        QCOMPARE(console.Result->palette().color(QPalette::WindowText) !=
                     console.Elapsed->palette().color(QPalette::WindowText),
                 warning);
    }

    void closingWhileRunningAsksWhetherToStop()
    {
        int closes = 0;
        QString textAtEnd;
        const ExecuteResult result = RunConsole([&](TLoaderConsole *console) {
            if (console->OKButton->isEnabled()) {
                textAtEnd = console->Text();
                QTest::mouseClick(console->OKButton, Qt::LeftButton);
            } else if (console->Text().contains(QStringLiteral("waiting")) && closes < 2) {
                // No keeps the loader running; Yes stops it.
                TMessageBox::QueueAnswer(closes == 0 ? QMessageBox::No : QMessageBox::Yes);
                ++closes;
                console->close();
                // The window outlives both answers, since Yes stops the loader but leaves the
                // console open to show the result.
                QVERIFY(console->isVisible());
            }
        });

        QCOMPARE(closes, 2);
        QVERIFY(result.Stopped);
        QCOMPARE(TMessageBox::Shown().size(), size_t(2));
        for (const TMessageBox::TShown &box : TMessageBox::Shown()) {
            QCOMPARE(box.Title, QStringLiteral("Confirm"));
            QCOMPARE(box.Text,
                     QStringLiteral("zv-hung-loader is still running. Do you want to stop it?"));
        }
        QVERIFY2(textAtEnd.contains(QStringLiteral("was stopped by the user after")),
                 qPrintable(textAtEnd));
        CheckGroupGone();
    }

    // An upload's widest lines, its checksums, are read whole without scrolling sideways, in
    // the desktop's monospace face, even where the screen is too narrow for them.
    void checksumLinesShowWhole()
    {
        TStagedChecksums sums;
        // The value 0xFFFFFFFF fills all eight hexadecimal digits of a 32-bit checksum.
        sums.EEPROM = TChecksums{"EEPROM", {0x1000, 0x10FF}, 0xFFFFFFFF, 0xFFFFFFFF};
        const QByteArray line = QByteArray::fromStdString(ChecksumLines(sums).front());
        // The line goes through a file and cat, so the shell does not interpret its characters.
        WriteBytes(QStringLiteral("report"), line + '\n');
        WriteBytes(QStringLiteral("zv-loader"), "#!/bin/sh\ncat report\n", TFileMode::Executable);

        int sideways = -1;
        QString text;
        RunConsole(
            [&](TLoaderConsole *console) {
                if (!console->OKButton->isEnabled())
                    return;
                sideways = console->Output->horizontalScrollBar()->maximum();
                text = console->Text();
                QTest::mouseClick(console->OKButton, Qt::LeftButton);
            },
            "zv-loader");
        // The text is checked first, as an empty output would have nothing to scroll either.
        QVERIFY2(text.startsWith(QString::fromUtf8(line + '\n')), qPrintable(text));
        QCOMPARE(sideways, 0);
    }

  private:
    // Runs a loader (the hung one unless named) in a console; watch sees the console every
    // 100 ms until it closes.
    ExecuteResult RunConsole(const std::function<void(TLoaderConsole *)> &watch,
                             const std::string &loader = "zv-hung-loader")
    {
        TLoaderConsole console;
        QTimer watcher;
        watcher.setInterval(100);
        // The timer is declared after the console and so destroyed before it, which keeps the
        // captured references valid whenever it fires. Ticks with the console hidden are ignored.
        connect(&watcher, &QTimer::timeout, [&] {
            if (console.isVisible())
                watch(&console);
        });
        watcher.start();
        QElapsedTimer clock;
        clock.start();
        const ExecuteResult result = console.Run(loader, 30000);
        runMs_ = clock.elapsed();
        return result;
    }

    void CheckGroupGone()
    {
        QFile groupFile(QStringLiteral("group"));
        QVERIFY(groupFile.open(QIODevice::ReadOnly));
        const qint64 group = groupFile.readAll().trimmed().toLongLong();
        // An empty or unreadable number parses as 0 and is caught here, before it could pass for a
        // group with no members.
        QVERIFY(group > 0);
        QStringList running;
        // The processes may need a moment to disappear after Run returns, so the group gets about
        // one second, in 100 steps of 10 ms.
        for (int i = 0; i < 100; ++i) {
            running = RunningInGroup(group);
            if (running.isEmpty())
                break;
            QTest::qWait(10);
        }
        QVERIFY2(running.isEmpty(), qPrintable(running.join(QLatin1Char('\n'))));
        // Ten seconds lies well below both the script's sleep and the limit given to Run, so a run
        // that merely waited for either would fail.
        QVERIFY2(runMs_ < 10000, "the loader hung for 30 s");
    }

    std::unique_ptr<QTemporaryDir> work_;
    QString previousDir_;
    qint64 runMs_ = 0;
};

ZV_WINDOW_TEST_MAIN(TestConsole)

#include "test_console.moc"
