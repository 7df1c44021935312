#include "WizardFixture.h"

#include "core/option_word.h"
#include "job/batch_upload.h"
#include "job/records/open_record_store.h"
#include "job/records/sqlite_record_store.h"
#include "job/upload_checks.h"
#include "platform/paths.h"
#include "wizard/FileDialog.h"
#include "wizard/LoaderConsole.h"
#include "wizard/MessageBox.h"
#include "wizard/RecentJobs.h"
#include "wizard/SerialDialog.h"
#include "wizard/controls/RadioGroup.h"
#include "wizard/controls/SpinEdit.h"
#include "wizard/windows/MainUnit.h"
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

namespace
{

QByteArray Contents(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing " + QFile::encodeName(file) + ">";
    return f.readAll();
}

void Write(const QString &file, const QByteArray &bytes, bool executable = false)
{
    QFile::remove(file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable)
        QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup));
}

// The loader and the staged images live beside the running program: for this test, beside
// the test program, where the real ZVSEND (or a stand-in) is put.
QString ProgramFolder()
{
    return QFile::decodeName(QByteArray::fromStdString(ProgramDirectory()));
}

QString BuiltLoader()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../../dist/ZVSEND");
}

// The CRC-32 of a file the loader handed to the programmer, as a record writes it.
QString Crc32Of(const QString &file)
{
    const QByteArray bytes = Contents(file);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()),
                            uInt(bytes.size()));
    return QString::asprintf("0x%08lX", crc);
}

// Presses a key on whatever has the focus, as a user at the keyboard does.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

// Replaces the focused field's text by typing, then moves on.
void TypeAndTab(const QString &text)
{
    Press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    Press(Qt::Key_Tab);
}

TSerialRule EEPROMSerial()
{
    TSerialRule rule;
    rule.Memory = TSerialRule::EEPROM;
    rule.Address = 0x1080;
    rule.Format = TSerialRule::DEC;
    rule.Size = 6;
    rule.Start = 7;
    rule.Step = 3;
    return rule;
}

} // namespace

class TestUpload : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase() { QVERIFY2(QFile::exists(BuiltLoader()), qPrintable(BuiltLoader())); }
    void init()
    {
        TLoaderConsole::ResetTestHooks();
        Tst7_screen7::LoaderTimeout = 30000;
        PlaceLoader(BuiltLoader());
        for (const char *name : {"zv_flash.hex", "zv_eeprom.hex"})
            QFile::remove(ProgramFolder() + QLatin1String(name));
        fixture_.Start();
        startDir_ = fixture_.StartDir();
        QVERIFY(QDir(startDir_).mkdir(QStringLiteral("my images")));
        for (const char *name : {"blink.s19", "eeprom.hex"}) {
            QVERIFY(QFile::copy(SourceFile(QStringLiteral("resources/examples/") + name),
                                Image(QLatin1String(name))));
        }
    }
    void cleanup()
    {
        fixture_.Stop();
        Tst7_screen7::LoaderTimeout = LoaderTimeoutMs;
    }
    void cleanupTestCase()
    {
        for (const char *name : {"ZVSEND", "zv_flash.hex", "zv_eeprom.hex"})
            QFile::remove(ProgramFolder() + QLatin1String(name));
    }

    void uploadRunsTheLoaderWithTheJob_data()
    {
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("onTime");
        QTest::addColumn<QByteArray>("commandLine");
        QTest::newRow("flash only, port window untouched")
            << false << -1 << -1
            << QByteArray("ZVSEND  LPT=00 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX "
                          "DEVICE=ST7FLITE39F2 FFILE=zv_flash.hex RAW=050300FCED RAW=11014B "
                          "RAW=0F0104 RAW=0D041004FF00");
        QTest::newRow("flash and EEPROM, LPT 3, longest on-time")
            << true << 2 << 63
            << QByteArray("ZVSEND  LPT=02 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX "
                          "DEVICE=ST7FLITE39F2 FFILE=zv_flash.hex EFILE=zv_eeprom.hex "
                          "RAW=050300FCED RAW=11014B RAW=0F01FC RAW=0D041004FF00");
    }
    void uploadRunsTheLoaderWithTheJob()
    {
        QFETCH(bool, eeprom);
        QFETCH(int, port);
        QFETCH(int, onTime);
        QFETCH(QByteArray, commandLine);

        ChooseJob(eeprom);
        if (port >= 0)
            st7_screen8->findChild<TRadioGroup *>(QStringLiteral("RadioGroup1"))
                ->setItemIndex(port);
        if (onTime >= 0)
            st7_screen8->findChild<TSpinEdit *>(QStringLiteral("SpinEdit1"))->setValue(onTime);
        // A file dialog has taken the working directory elsewhere; the echo file is written
        // where the loader runs, replacing the one an earlier job left there.
        const QString elsewhere = startDir_ + QStringLiteral("/my images");
        QVERIFY(QDir::setCurrent(elsewhere));
        Write(startDir_ + QStringLiteral("/zvparam.txt"), "ZVSEND  LPT=00 DEVICE=EARLIER\r\n");
        ShowUploadWindow();
        // The window shows beforehand the very line that "Upload" then runs.
        const QString shown = CommandShown();
        QCOMPARE(shown, QString::fromLatin1(commandLine));
        Click(Button(st7_screen7, "Button5"));

        QVERIFY(TMessageBox::Shown().empty());
        QCOMPARE(QDir::currentPath(), startDir_);
        QCOMPARE(Contents(startDir_ + QStringLiteral("/zvparam.txt")), shown.toLatin1() + "\r\n");
        QCOMPARE(Contents(startDir_ + QStringLiteral("/zvparam.txt")), commandLine + "\r\n");
        QVERIFY(!QFile::exists(elsewhere + QStringLiteral("/zvparam.txt")));
        QCOMPARE(CommandShown(), shown);
        QCOMPARE(Contents(ProgramFolder() + QStringLiteral("zv_flash.hex")),
                 Contents(Image(QStringLiteral("blink.s19"))));
        QCOMPARE(QFile::exists(ProgramFolder() + QStringLiteral("zv_eeprom.hex")), eeprom);
        if (eeprom) {
            QCOMPARE(Contents(ProgramFolder() + QStringLiteral("zv_eeprom.hex")),
                     Contents(Image(QStringLiteral("eeprom.hex"))));
        }
        // The settings keep the chosen images; only the loader sees the staged names.
        QCOMPARE(
            st7_screen1->Params.FlashFile,
            ExistingFilePath(QFile::encodeName(Image(QStringLiteral("blink.s19"))).toStdString()));
        QCOMPARE(st7_screen1->Params.EEPROMFile,
                 eeprom ? ExistingFilePath(
                              QFile::encodeName(Image(QStringLiteral("eeprom.hex"))).toStdString())
                        : std::string());

        const QString programmer = startDir_ + QStringLiteral("/zelvane-programmer/");
        QCOMPARE(Contents(programmer + QStringLiteral("transfers.txt")), QByteArray("1\n"));
        QVERIFY(Contents(programmer + QStringLiteral("job.txt")).contains("Device=ST7FLITE39F2\n"));
        QCOMPARE(QFile::exists(programmer + QStringLiteral("eeprom.bin")), eeprom);

        QCOMPARE(TLoaderConsole::Transcripts().size(), 1);
        const QString console = TLoaderConsole::Transcripts().constFirst();
        const QString report =
            QStringLiteral("Job transferred to %1/zelvane-programmer (transfer 1)\n")
                .arg(QDir(startDir_).canonicalPath());
        QVERIFY2(console.contains(report), qPrintable(console));
        QVERIFY2(
            console.endsWith(QStringLiteral("\n\nDone: ZVSEND transferred the job (exit code 0).")),
            qPrintable(console));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen7});
    }

    // One profile, two routes: restored and walked through with "Next >", or uploaded from
    // the command line. Both must send the same job, the EEPROM image included.
    void aRestoredJobUploadsAsTheCommandLineUploadsIt()
    {
        const QString profile = startDir_ + QStringLiteral("/job.zvp");
        Write(profile,
              "[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=" +
                  QFile::encodeName(Image(QStringLiteral("blink.s19"))) +
                  "\r\nEEPROMFile=" + QFile::encodeName(Image(QStringLiteral("eeprom.hex"))) +
                  "\r\nOptionBytes=64749\r\n");
        const QString programmer = startDir_ + QStringLiteral("/zelvane-programmer/");

        TFileDialog::QueueFileName(profile);
        Click(Button(st7_screen1, "Button5"));
        for (TWizardForm *form : ChainOfWindows().mid(0, 6))
            Click(form->Button2);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen7});
        Click(Button(st7_screen7, "Button5"));
        QVERIFY(TMessageBox::Shown().empty());
        const QByteArray windowsEcho = Contents(startDir_ + QStringLiteral("/zvparam.txt"));
        const QByteArray windowsJob = Contents(programmer + QStringLiteral("job.txt"));
        QVERIFY2(windowsEcho.contains(" EFILE=zv_eeprom.hex "), windowsEcho.constData());
        QVERIFY(QFile::remove(startDir_ + QStringLiteral("/zvparam.txt")));

        std::ostringstream out, err;
        QCOMPARE(RunBatchUpload(QFile::encodeName(profile).toStdString(), TPortTiming{},
                                {QFile::encodeName(startDir_).toStdString(), ProgramDirectory()},
                                out, err),
                 0);
        QCOMPARE(Contents(startDir_ + QStringLiteral("/zvparam.txt")), windowsEcho);
        QCOMPARE(Contents(programmer + QStringLiteral("job.txt")), windowsJob);
        QCOMPARE(Contents(programmer + QStringLiteral("transfers.txt")), QByteArray("2\n"));
    }

    // "Release..." releases the saved job as --release does; a drifted image is then refused
    // before anything is staged, and saving a changed job asks before it drops the release.
    void releaseFromTheWindow()
    {
        ChooseJob(false);
        ShowUploadWindow();
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(Button(st7_screen7, "Button8"));
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        QVERIFY(TMessageBox::Shown().back().Text.startsWith(QStringLiteral("Save the job")));

        const QString profile = startDir_ + QStringLiteral("/job.zvp");
        TFileDialog::QueueFileName(profile);
        Click(st7_screen7->Button1);
        Click(Button(st7_screen7, "Button8"));
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        const QString released = Find<QLabel>(st7_screen7, "Label6")->text();
        QVERIFY2(released.startsWith(QStringLiteral("Released as ")), qPrintable(released));
        QVERIFY(Contents(profile).contains("\r\n[Release]\r\n"));
        Click(Button(st7_screen7, "Button5"));
        QCOMPARE(TLoaderConsole::Transcripts().size(), 1);

        Write(Image(QStringLiteral("blink.s19")),
              Contents(SourceFile(QStringLiteral("resources/examples/blink.hex"))));
        QFile::remove(ProgramFolder() + QStringLiteral("zv_flash.hex"));
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(Button(st7_screen7, "Button5"));
        QCOMPARE(TMessageBox::Shown().size(), size_t(2));
        QVERIFY2(TMessageBox::Shown().back().Text.contains(
                     QStringLiteral("blink.s19 has changed since the release")),
                 qPrintable(TMessageBox::Shown().back().Text));
        QCOMPARE(TLoaderConsole::Transcripts().size(), 1);
        QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));

        // Changed, the job keeps its release in the file until the user agrees to drop it.
        st7_screen1->Params.ReadOutProtection ^= 1;
        const QByteArray before = Contents(profile);
        TMessageBox::QueueAnswer(QMessageBox::No);
        Click(st7_screen7->Button1);
        QCOMPARE(Contents(profile), before);
        QCOMPARE(TMessageBox::Shown().back().Title, QStringLiteral("Confirm"));
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        TMessageBox::QueueAnswer(QMessageBox::Yes); // replace the file
        TFileDialog::QueueFileName(profile);
        Click(st7_screen7->Button1);
        QVERIFY(!Contents(profile).contains("[Release]"));
        QVERIFY(!st7_screen1->Params.Release);
    }

    void theCommandFollowsThePortWindowOnEveryShow()
    {
        ChooseJob(true);
        ShowUploadWindow();
        QVERIFY(CommandShown().startsWith(QStringLiteral("ZVSEND  LPT=00 ")));
        auto *memo = Find<QPlainTextEdit>(st7_screen7, "Memo1");
        QVERIFY(memo->isReadOnly());
        QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        QCOMPARE(QAccessible::queryAccessibleInterface(memo)->text(QAccessible::Name),
                 QStringLiteral("Loader command"));
        // The whole command is in view, without scrolling.
        QVERIFY(QTest::qWaitForWindowExposed(st7_screen7));
        QVERIFY(!memo->verticalScrollBar()->isVisible());
        QCOMPARE(memo->verticalScrollBar()->maximum(), 0);

        Click(st7_screen7->Button3);
        QApplication::setActiveWindow(st7_screen8);
        QVERIFY(QTest::qWaitForWindowActive(st7_screen8));
        QTest::mouseClick(Find<QRadioButton>(st7_screen8, "RadioGroup1_2"), Qt::LeftButton);
        auto *onTime = Find<TSpinEdit>(st7_screen8, "SpinEdit1");
        QTest::mouseClick(onTime, Qt::LeftButton, {}, QPoint(8, onTime->height() / 2));
        QTest::keyClick(onTime, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(onTime, Qt::Key_Delete);
        QTest::keyClicks(onTime, QStringLiteral("3"));
        Click(st7_screen8->Button2);

        QCOMPARE(CommandShown(),
                 QStringLiteral("ZVSEND  LPT=02 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX "
                                "DEVICE=ST7FLITE39F2 FFILE=zv_flash.hex EFILE=zv_eeprom.hex "
                                "RAW=050300FCED RAW=11014B RAW=0F010C RAW=0D041004FF00"));
        Click(Button(st7_screen7, "Button5"));
        QCOMPARE(Contents(startDir_ + QStringLiteral("/zvparam.txt")),
                 CommandShown().toLatin1() + "\r\n");
    }

    void uploadingTwiceRunsTheSameJobAgain()
    {
        ChooseJob(true);
        ShowUploadWindow();
        Click(Button(st7_screen7, "Button5"));
        const QByteArray first = Contents(startDir_ + QStringLiteral("/zvparam.txt"));
        const QByteArray job = Contents(startDir_ + QStringLiteral("/zelvane-programmer/job.txt"));
        Click(Button(st7_screen7, "Button5"));

        QVERIFY(TMessageBox::Shown().empty());
        QCOMPARE(Contents(startDir_ + QStringLiteral("/zvparam.txt")), first);
        QVERIFY(first.contains(" FFILE=zv_flash.hex EFILE=zv_eeprom.hex "));
        QCOMPARE(Contents(ProgramFolder() + QStringLiteral("zv_flash.hex")),
                 Contents(Image(QStringLiteral("blink.s19"))));
        QCOMPARE(Contents(ProgramFolder() + QStringLiteral("zv_eeprom.hex")),
                 Contents(Image(QStringLiteral("eeprom.hex"))));
        const QString programmer = startDir_ + QStringLiteral("/zelvane-programmer/");
        QCOMPARE(Contents(programmer + QStringLiteral("job.txt")), job);
        QCOMPARE(Contents(programmer + QStringLiteral("transfers.txt")), QByteArray("2\n"));
        QCOMPARE(TLoaderConsole::Transcripts().size(), 2);
        QVERIFY(TLoaderConsole::Transcripts()[1].contains(QStringLiteral("(transfer 2)")));
    }

    void anImageThatCantBeStagedStopsTheUploadWithTheReason()
    {
        ChooseJob(false);
        QVERIFY(QFile::remove(Image(QStringLiteral("blink.s19"))));
        ShowUploadWindow();
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(Button(st7_screen7, "Button5"));

        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        const TMessageBox::TShown &box = TMessageBox::Shown().front();
        QCOMPARE(box.Title, QStringLiteral("Error"));
        QVERIFY2(box.Text.startsWith(QStringLiteral("Cannot copy ") + Image("blink.s19") +
                                     QStringLiteral(" to ") + ProgramFolder() +
                                     QStringLiteral("zv_flash.hex: ")),
                 qPrintable(box.Text));
        QVERIFY(!QFile::exists(startDir_ + QStringLiteral("/zvparam.txt")));
        QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));
        QVERIFY(TLoaderConsole::Transcripts().isEmpty());
        QVERIFY(!QFile::exists(startDir_ + QStringLiteral("/zelvane-programmer")));
    }

    // Another upload holds the program folder: the console says so and stages nothing, and
    // the wait ends with the time limit, or with "Stop".
    void aBusyFolderIsWaitedForUntilStopOrTheTimeLimit()
    {
        const QByteArray lockFile = QFile::encodeName(ProgramFolder() + UploadLockName);
        const int other = open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(other >= 0);
        QVERIFY(flock(other, LOCK_EX) == 0);
        ChooseJob(false);
        ShowUploadWindow();
        Tst7_screen7::LoaderTimeout = 300;
        Click(Button(st7_screen7, "Button5"));
        Tst7_screen7::LoaderTimeout = 30000;
        QTimer::singleShot(300, st7_screen7, [] {
            if (auto *console = st7_screen7->findChild<TLoaderConsole *>())
                QTest::mouseClick(console->StopButton, Qt::LeftButton);
        });
        Click(Button(st7_screen7, "Button5"));
        close(other);

        const QString waiting = QStringLiteral("Waiting for another upload from ") +
                                ProgramFolder() + QStringLiteral(" to end...\n");
        QCOMPARE(TLoaderConsole::Transcripts().size(), 2);
        QVERIFY2(TLoaderConsole::Transcripts()[0].startsWith(waiting) &&
                     TLoaderConsole::Transcripts()[0].endsWith(
                         QStringLiteral(" to end after 0.3 seconds.")),
                 qPrintable(TLoaderConsole::Transcripts()[0]));
        QVERIFY2(
            TLoaderConsole::Transcripts()[1].startsWith(waiting) &&
                TLoaderConsole::Transcripts()[1].contains(QStringLiteral("stopped by the user")),
            qPrintable(TLoaderConsole::Transcripts()[1]));
        QVERIFY(TMessageBox::Shown().empty());
        QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));
        QVERIFY(!QFile::exists(startDir_ + QStringLiteral("/zvparam.txt")));
    }

    void aLoaderThatCantBeStartedShowsWhy()
    {
        QVERIFY(QFile::remove(ProgramFolder() + QStringLiteral("ZVSEND")));
        ChooseJob(false);
        ShowUploadWindow();
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(Button(st7_screen7, "Button5"));

        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        QCOMPARE(TMessageBox::Shown().front().Title, QStringLiteral("Error"));
        QCOMPARE(TMessageBox::Shown().front().Text, QStringLiteral("ZVSEND was not found"));
        QVERIFY(TLoaderConsole::Transcripts().isEmpty());
        // Staging and the echo file come first, as ever.
        QVERIFY(QFile::exists(startDir_ + QStringLiteral("/zvparam.txt")));
        QVERIFY(QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));
    }

    void theConsoleShowsTheLoadersOutputAndHowItEnded_data()
    {
        QTest::addColumn<QByteArray>("loader");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused job, exit code 1")
            << QByteArray() << 30000 << QStringLiteral("Device: NO-SUCH-CHIP\n");
        QTest::newRow("output without a final line end")
            << QByteArray("#!/bin/sh\nprintf 'first\\r\\nsecond'\nexit 7\n") << 30000
            << QStringLiteral("first\nsecond\n\nFailed: ZVSEND ended with exit code 7.");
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
            Write(ProgramFolder() + QStringLiteral("ZVSEND"), loader, true);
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
            QCOMPARE(console.section(QLatin1Char('\n'), 1), expected);
        }
    }

    void theWizardWaitsBehindTheConsoleUntilOK()
    {
        TLoaderConsole::SetTestMode(false);
        Write(ProgramFolder() + QStringLiteral("ZVSEND"),
              "#!/bin/sh\necho transferring\nsleep 1.2\necho done\n", true);
        ChooseJob(false);
        ShowUploadWindow();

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
                if (seen.outputWhileRunning.isEmpty() &&
                    console->Text().contains(QStringLiteral("transferring")))
                    seen.outputWhileRunning = console->Text();
                return;
            }
            seen.elapsedAtEnd = console->ElapsedText();
            seen.textAtEnd = console->Text();
            QTest::mouseClick(console->OKButton, Qt::LeftButton);
        });
        watcher.start();
        Click(Button(st7_screen7, "Button5"));
        watcher.stop();
        TLoaderConsole::SetTestMode(true);

        QVERIFY(seen.timerTicks > 5);
        QVERIFY(seen.modalWhileRunning);
        QVERIFY(!seen.okWhileRunning);
        QCOMPARE(seen.outputWhileRunning.section(QLatin1Char('\n'), 1),
                 QStringLiteral("transferring\n"));
        QCOMPARE(seen.textAtEnd.section(QLatin1Char('\n'), 1),
                 QStringLiteral(
                     "transferring\ndone\n\nDone: ZVSEND transferred the job (exit code 0)."));
        QVERIFY2(QRegularExpression(QStringLiteral("^Elapsed time: 0:0[1-9]$"))
                     .match(seen.elapsedAtEnd)
                     .hasMatch(),
                 qPrintable(seen.elapsedAtEnd));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(TMessageBox::Shown().empty());
    }

    void savingWritesTheJobBeforeAndAfterAnUpload()
    {
        ChooseJob(true);
        st7_screen1->Params.ClockFilter = 1;
        const QByteArray optionBytes = QByteArray::number(EncodeOptionBytes(st7_screen1->Params));
        QCOMPARE_NE(optionBytes, QByteArray("64749"));
        ShowUploadWindow();
        // The save dialog opens in the start directory even after another dialog moved away.
        QVERIFY(QDir::setCurrent(startDir_ + QStringLiteral("/my images")));
        TFileDialog::QueueFileName(QStringLiteral("job"));
        Click(st7_screen7->Button1);

        QCOMPARE(TFileDialog::Shown().size(), size_t(1));
        const TFileDialog::TShown &dialog = TFileDialog::Shown().front();
        QVERIFY(dialog.Save);
        QCOMPARE(dialog.FirstFolder, startDir_);
        QCOMPARE(dialog.Filter, QStringLiteral("Zelvane Profile file (*.zvp)|*.zvp"));
        const QString profile = startDir_ + QStringLiteral("/job.zvp");
        const QByteArray savedBefore = Contents(profile);
        // The window says where the profile went, to a screen reader too; the welcome window
        // offers it next time. Enter then uploads rather than opening the dialog again.
        auto *saved = Find<QLabel>(st7_screen7, "Label6");
        QCOMPARE(saved->text(), QStringLiteral("Saved as job.zvp in ") + startDir_);
        QCOMPARE(QAccessible::queryAccessibleInterface(saved)->text(QAccessible::Name),
                 saved->text());
        QCOMPARE(st7_screen7->focusWidget(), Button(st7_screen7, "Button5"));
        QCOMPARE(RecentJobs().value(0), profile);
        QCOMPARE(savedBefore,
                 "[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=" +
                     QFile::encodeName(Image(QStringLiteral("blink.s19"))) +
                     "\r\nEEPROMFile=" + QFile::encodeName(Image(QStringLiteral("eeprom.hex"))) +
                     "\r\nOptionBytes=" + optionBytes + "\r\n");

        Click(Button(st7_screen7, "Button5"));
        TFileDialog::QueueFileName(QStringLiteral("job.zvp"));
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        Click(st7_screen7->Button1);

        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        QCOMPARE(TMessageBox::Shown().front().Title, QStringLiteral("Confirm"));
        // Saved after the upload, the profile still names the images chosen, not the staged
        // copies that the next job overwrites.
        QCOMPARE(Contents(profile), savedBefore);
    }

    void cancellingTheSaveDialogWritesNothing()
    {
        ChooseJob(false);
        ShowUploadWindow();
        const QStringList before =
            QDir(startDir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        TFileDialog::QueueCancel();
        Click(st7_screen7->Button1);

        QCOMPARE(TFileDialog::Shown().size(), size_t(1));
        QCOMPARE(QDir(startDir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QCOMPARE(QDir::currentPath(), startDir_);
    }

    void savingOverAProfileAsksFirstAndKeepsItsOtherContent()
    {
        const QString profile = startDir_ + QStringLiteral("/kept.zvp");
        const QByteArray original = "; written by hand\r\n[Other]\r\nNote=keep me\r\n"
                                    "[Details]\r\nDeviceName=ST72F324J6\r\nComment=mine\r\n"
                                    "OptionBytes=1\r\n";
        Write(profile, original);
        ChooseJob(false);
        const QByteArray optionBytes = QByteArray::number(EncodeOptionBytes(st7_screen1->Params));
        ShowUploadWindow();

        // No keeps the file and offers the dialog again, where the user cancels.
        TFileDialog::QueueFileName(QStringLiteral("kept.zvp"));
        TMessageBox::QueueAnswer(QMessageBox::No);
        TFileDialog::QueueCancel();
        Click(st7_screen7->Button1);
        QCOMPARE(Contents(profile), original);

        TFileDialog::QueueFileName(QStringLiteral("kept.zvp"));
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        Click(st7_screen7->Button1);
        QCOMPARE(TMessageBox::Shown().size(), size_t(2));
        QCOMPARE(TMessageBox::Shown()[1].Text,
                 QDir::toNativeSeparators(profile) +
                     QStringLiteral(" already exists.\nDo you want to replace it?"));
        QCOMPARE(Contents(profile), "; written by hand\r\n[Other]\r\nNote=keep me\r\n[Details]\r\n"
                                    "DeviceName=ST7FLITE39F2\r\nComment=mine\r\nOptionBytes=" +
                                        optionBytes + "\r\nFlashFile=" +
                                        QFile::encodeName(Image(QStringLiteral("blink.s19"))) +
                                        "\r\nEEPROMFile=\r\n");
    }

    // Boards numbered from the window, the rule set with the keyboard alone through
    // "Serial...": each upload hands the programmer its own serial, and its record holds the
    // CRC-32 of what that upload handed over. A job never saved keeps its records in the
    // user's data folder, a saved one beside its profile.
    void aSerialisedJobNumbersEveryBoardAndRecordsIt_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("never saved") << false;
        QTest::newRow("saved as a profile") << true;
    }
    void aSerialisedJobNumbersEveryBoardAndRecordsIt()
    {
        QFETCH(bool, saved);
        ChooseJob(true);
        ShowUploadWindow();
        // Saved or not, the numbers are kept in the user's own store.
        const QString store =
            qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/zelvane/records.db");
        if (saved) {
            TFileDialog::QueueFileName(startDir_ + QStringLiteral("/job.zvp"));
            Click(st7_screen7->Button1);
        }
        auto *next = Find<QLabel>(st7_screen7, "Label7");
        QTRY_COMPARE(next->text(), QStringLiteral("No serial numbers"));

        QApplication::setActiveWindow(st7_screen7);
        QVERIFY(QTest::qWaitForWindowActive(st7_screen7));
        Button(st7_screen7, "Button5")->setFocus();
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Button(st7_screen7, "Button7"));
        WhenModal([](QWidget *dialog) {
            // A failed step must not leave the test waiting on the dialog.
            const auto close = qScopeGuard([dialog] {
                if (dialog)
                    dialog->close();
            });
            QVERIFY(qobject_cast<TSerialDialog *>(dialog));
            QApplication::setActiveWindow(dialog);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            Press(Qt::Key_Space); // "Number each board"
            Press(Qt::Key_Tab);   // to Memory, which stays EEPROM
            Press(Qt::Key_Tab);
            TypeAndTab(QStringLiteral("0x1080"));
            Press(Qt::Key_Down); // Format BE, BCD, DEC
            Press(Qt::Key_Down);
            Press(Qt::Key_Tab);
            TypeAndTab(QStringLiteral("6"));
            TypeAndTab(QStringLiteral("7"));
            TypeAndTab(QStringLiteral("3"));
            Press(Qt::Key_Return);
        });
        Press(Qt::Key_Space);
        QVERIFY(!QApplication::activeModalWidget());
        // A sequence of its own, named after the job and started in the store.
        TSerialRule rule = st7_screen1->Params.Serial.value_or(TSerialRule{});
        const std::string sequence = rule.Sequence;
        QVERIFY2(QRegularExpression(saved ? QStringLiteral("^job-[0-9a-f]{6}$")
                                          : QStringLiteral("^ST7FLITE39F2-[0-9a-f]{6}$"))
                     .match(QString::fromStdString(sequence))
                     .hasMatch(),
                 sequence.c_str());
        rule.Sequence.clear();
        QCOMPARE(rule, EEPROMSerial());
        QTRY_COMPARE(next->text(), QStringLiteral("Next serial: 7 (000007)"));

        const std::string since = UtcNow();
        const QString programmer = startDir_ + QStringLiteral("/zelvane-programmer/");
        QStringList flashCrcs, eepromCrcs;
        for (int board = 0; board < 3; ++board) {
            Click(Button(st7_screen7, "Button5"));
            const QByteArray serial = QByteArray::number(7 + 3 * board).rightJustified(6, '0');
            QCOMPARE(Contents(programmer + QStringLiteral("eeprom.bin")).mid(0x80, 6), serial);
            flashCrcs << Crc32Of(programmer + QStringLiteral("flash.bin"));
            eepromCrcs << Crc32Of(programmer + QStringLiteral("eeprom.bin"));
            const QString console = TLoaderConsole::Transcripts().value(board);
            QVERIFY2(console.startsWith(QStringLiteral("Serial: %1, written as %2 at EEPROM "
                                                       "0x1080\u20130x1085\nFlash: CRC-32 of "
                                                       "flash 0xE000\u20130xFFFF, unused bytes "
                                                       "0xFF: %3; sum of the image's bytes: 0x")
                                            .arg(7 + 3 * board)
                                            .arg(QString::fromLatin1(serial), flashCrcs.last())),
                     qPrintable(console));
            QVERIFY2(
                console.contains(QStringLiteral("\nEEPROM: CRC-32 of EEPROM 0x1000\u20130x10FF, "
                                                "unused bytes 0xFF: ") +
                                 eepromCrcs.last()),
                qPrintable(console));
        }
        QTRY_COMPARE(next->text(), QStringLiteral("Next serial: 16 (000016)"));
        QVERIFY(TMessageBox::Shown().empty());

        const std::vector<TUploadRecord> records =
            TSqliteRecordStore(QFile::encodeName(store).toStdString())
                .ListRecords(sequence, "", since);
        QCOMPARE(records.size(), size_t(3));
        for (int board = 0; board < 3; ++board) {
            const TUploadRecord &record = records[size_t(board)];
            QCOMPARE(record.Serial, std::to_string(7 + 3 * board));
            QCOMPARE(record.Result, std::string("done"));
            QCOMPARE(QString::fromStdString(record.FlashCrc32), flashCrcs[board]);
            QCOMPARE(QString::fromStdString(record.EEPROMCrc32), eepromCrcs[board]);
        }
    }

    // "Upload" stays where the window always had it, with "Serial..." and the next serial
    // beside it, the saved-profile line above and the command's box below.
    void uploadKeepsItsPlaceWithTheSerialBesideIt()
    {
        ChooseJob(false);
        ShowUploadWindow();
        QCOMPARE(Button(st7_screen7, "Button5")->geometry(), QRect(168, 192, 75, 25));
        const QRect serial = Button(st7_screen7, "Button7")->geometry();
        const QRect next = Find<QLabel>(st7_screen7, "Label7")->geometry();
        const QRect saved = Find<QLabel>(st7_screen7, "Label6")->geometry();
        const QRect command = Find<QPlainTextEdit>(st7_screen7, "Memo1")->geometry();
        QCOMPARE(serial.top(), 192);
        QVERIFY(next.left() > serial.right() && next.right() <= 433);
        QVERIFY(saved.bottom() < 192 &&
                saved.top() > Find<QLabel>(st7_screen7, "Label5")->geometry().bottom());
        QVERIFY(command.top() > std::max(serial.bottom(), next.bottom()));
        QVERIFY(command.height() >= 48 && command.bottom() < 272);
    }

    // A new rule starts at the first address of the memory chosen, which OK accepts, and
    // follows the memory until another address is typed.
    void theSerialDialogProposesTheMemorysFirstAddress()
    {
        TParams job; // no images yet: nothing for the field to leave whole
        job.DeviceName = "ST7FLITE39F2";
        TSerialDialog dialog(std::nullopt, QFile::encodeName(startDir_).toStdString(), job, "");
        auto *address = Find<QLineEdit>(&dialog, "Address");
        auto *memory = Find<QComboBox>(&dialog, "Memory");
        QCOMPARE(address->text(), QStringLiteral("0x1000"));
        memory->setCurrentText(QStringLiteral("Flash"));
        QCOMPARE(address->text(), QStringLiteral("0xE000"));
        address->setText(QStringLiteral("0x10F0"));
        memory->setCurrentText(QStringLiteral("EEPROM"));
        QCOMPARE(address->text(), QStringLiteral("0x10F0"));
        address->setText(QStringLiteral("0x1000"));
        dialog.CheckBox1->setChecked(true);
        dialog.accept();
        QVERIFY(TMessageBox::Shown().empty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Rule()->Address, 0x1000u);
    }

    // Each key's field refuses what the profile reader refuses, naming the key, and keeps the
    // job as it was.
    void theSerialDialogRefusesAFaultyKeyNamingIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format"); // empty: the rule's DEC
        QTest::newRow("address outside the EEPROM") << "Address"
                                                    << "0x2000"
                                                    << "";
        QTest::newRow("address not a number") << "Address"
                                              << "0x10G0"
                                              << "";
        QTest::newRow("size 0") << "Size"
                                << "0"
                                << "";
        QTest::newRow("size 9 of a binary field") << "Size"
                                                  << "9"
                                                  << "BE";
        QTest::newRow("size 17 of digits") << "Size"
                                           << "17"
                                           << "";
        QTest::newRow("start past what the field holds") << "Start"
                                                         << "1000000"
                                                         << "";
        QTest::newRow("huge start") << "Start"
                                    << "184467440737095516160"
                                    << "";
        QTest::newRow("negative start") << "Start"
                                        << "-1"
                                        << "";
        QTest::newRow("step 0") << "Step"
                                << "0"
                                << "";
        QTest::newRow("last before start") << "Last"
                                           << "6"
                                           << "";
        QTest::newRow("a line break smuggling a key") << "Last"
                                                      << "9\nStep=0"
                                                      << "";
    }
    void theSerialDialogRefusesAFaultyKeyNamingIt()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, format);
        ChooseJob(false);
        TSerialDialog dialog(EEPROMSerial(), QFile::encodeName(startDir_).toStdString(),
                             st7_screen1->Params, "", st7_screen7);
        if (!format.isEmpty())
            qobject_cast<QComboBox *>(dialog.Field("Format"))->setCurrentText(format);
        qobject_cast<QLineEdit *>(dialog.Field(key.toStdString()))->setText(value);
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        dialog.accept();

        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.Rule(), std::optional<TSerialRule>(EEPROMSerial()));
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        const QString text = TMessageBox::Shown().front().Text;
        QVERIFY2(text.startsWith(QStringLiteral("Invalid serial number setting ") + key +
                                 QStringLiteral(". ")),
                 qPrintable(text));
    }

    // A field in flash may take only bytes blink.s19 leaves empty or 0xFF: never its code or the
    // vectors, which every board would get broken.
    void theSerialDialogKeepsTheImageWhole_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::newRow("over the vectors")
            << "0xFFFE" << QStringLiteral("interrupt vectors at 0xFFFE\u20130xFFFF");
        QTest::newRow("over the code")
            << "0xE010" << QStringLiteral("what the image sets at 0xE010\u20130xE011");
        QTest::newRow("over unused flash") << "0xF000" << QString();
    }
    void theSerialDialogKeepsTheImageWhole()
    {
        QFETCH(QString, address);
        QFETCH(QString, refusal);
        ChooseJob(false);
        TSerialDialog dialog(EEPROMSerial(), QFile::encodeName(startDir_).toStdString(),
                             st7_screen1->Params, "", st7_screen7);
        qobject_cast<QComboBox *>(dialog.Field("Memory"))->setCurrentText(QStringLiteral("Flash"));
        qobject_cast<QLineEdit *>(dialog.Field("Address"))->setText(address);
        qobject_cast<QLineEdit *>(dialog.Field("Size"))->setText(QStringLiteral("2"));
        qobject_cast<QLineEdit *>(dialog.Field("Start"))->setText(QStringLiteral("1"));
        qobject_cast<QLineEdit *>(dialog.Field("Step"))->setText(QStringLiteral("1"));
        if (!refusal.isEmpty())
            TMessageBox::QueueAnswer(QMessageBox::Ok);
        dialog.accept();

        if (refusal.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(TMessageBox::Shown().empty());
            QCOMPARE(dialog.Rule()->Address, std::uint32_t(0xF000));
            return;
        }
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.Rule(), std::optional<TSerialRule>(EEPROMSerial()));
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        const QString text = TMessageBox::Shown().front().Text;
        QVERIFY2(text.startsWith(QStringLiteral("Invalid serial number setting Address. ")) &&
                     text.contains(refusal),
                 qPrintable(text));
    }

    // A running sequence's rule changes, and a sequence this store never saw starts, only when
    // the user agrees; declined, the dialog stays and the store keeps what it had.
    void theSerialDialogAsksBeforeChangingARunningSequence()
    {
        ChooseJob(false);
        TSerialRule running = EEPROMSerial();
        running.Sequence = "job-0a0b0c";
        SetSequenceRule("", running);
        const std::string startDir = QFile::encodeName(startDir_).toStdString();
        for (const bool yes : {false, true}) {
            TSerialDialog dialog(running, startDir, st7_screen1->Params, "", st7_screen7);
            qobject_cast<QLineEdit *>(dialog.Field("Last"))->setText(QStringLiteral("900"));
            TMessageBox::QueueAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
            dialog.accept();
            QCOMPARE(dialog.result(), int(yes ? QDialog::Accepted : QDialog::Rejected));
            const QString asked = TMessageBox::Shown().back().Text;
            QVERIFY2(asked.contains(QStringLiteral("Last 900 here, none in the sequence")),
                     qPrintable(asked));
            const TSequenceLook look = LookUpSequence("", running);
            QCOMPARE(int(look.State),
                     int(yes ? TSequenceLook::RuleDiffers : TSequenceLook::Running));
        }

        TSerialRule copied = EEPROMSerial();
        copied.Sequence = "job-0d0e0f";
        for (const bool yes : {false, true}) {
            TSerialDialog dialog(copied, startDir, st7_screen1->Params, "", st7_screen7);
            TMessageBox::QueueAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
            dialog.accept();
            QCOMPARE(dialog.result(), int(yes ? QDialog::Accepted : QDialog::Rejected));
            QVERIFY(TMessageBox::Shown().back().Text.startsWith(
                QStringLiteral("Sequence job-0d0e0f was never started in ")));
            QCOMPARE(int(LookUpSequence("", copied).State),
                     int(yes ? TSequenceLook::Running : TSequenceLook::NotStarted));
        }
    }

    // A store that can't be written: a job with a serial is not started, as its number can't
    // be reserved; one without uploads and says that no record was kept.
    void aJobWhoseRecordsCantBeWritten_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("serial, read-only store folder") << true << true;
        QTest::newRow("serial, a folder where the store goes") << true << false;
        QTest::newRow("no serial, read-only store folder") << false << true;
        QTest::newRow("no serial, a folder where the store goes") << false << false;
    }
    void aJobWhoseRecordsCantBeWritten()
    {
        QFETCH(bool, serial);
        QFETCH(bool, readOnlyFolder);
        // Root writes into read-only folders; the desktop run of the suite shows that case.
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        const QString jobs = startDir_ + QStringLiteral("/jobs");
        QVERIFY(QDir().mkdir(jobs));
        ChooseJob(true);
        // A job with a serial keeps its numbers where Store= says; one without, in the user's
        // own store.
        const QString stores =
            serial ? jobs : qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/zelvane");
        QDir(stores).removeRecursively();
        QVERIFY(QDir().mkpath(stores));
        if (serial) {
            TSerialRule rule = EEPROMSerial();
            rule.Sequence = "job-123abc";
            rule.Store = QFile::encodeName(jobs + QStringLiteral("/records.db")).toStdString();
            st7_screen1->Params.Serial = rule;
        }
        ShowUploadWindow();
        TFileDialog::QueueFileName(jobs + QStringLiteral("/job.zvp"));
        Click(st7_screen7->Button1);
        const QByteArray folder = QFile::encodeName(stores);
        if (readOnlyFolder)
            QVERIFY(chmod(folder.constData(), 0555) == 0);
        else
            QVERIFY(QDir().mkdir(stores + QStringLiteral("/records.db")));
        const auto writable = qScopeGuard([&] { chmod(folder.constData(), 0755); });

        if (serial)
            TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(Button(st7_screen7, "Button5"));
        const QString programmer = startDir_ + QStringLiteral("/zelvane-programmer/");
        if (serial) {
            QCOMPARE(TMessageBox::Shown().size(), size_t(1));
            const QString text = TMessageBox::Shown().front().Text;
            QVERIFY2(text.startsWith(QStringLiteral("The upload was not started. No serial number "
                                                    "could be reserved. ")),
                     qPrintable(text));
            QVERIFY(TLoaderConsole::Transcripts().isEmpty());
            QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));
            QVERIFY(!QFile::exists(programmer));
        } else {
            QVERIFY(TMessageBox::Shown().empty());
            QCOMPARE(TLoaderConsole::Transcripts().size(), 1);
            const QString console = TLoaderConsole::Transcripts().front();
            QVERIFY2(console.contains(QStringLiteral("No record was kept of this upload. ")),
                     qPrintable(console));
            QCOMPARE(Contents(programmer + QStringLiteral("transfers.txt")), QByteArray("1\n"));
        }
    }

  private:
    static QString CommandShown()
    {
        return Find<QPlainTextEdit>(st7_screen7, "Memo1")->toPlainText();
    }

    QString Image(const QString &name) const
    {
        return startDir_ + QStringLiteral("/my images/") + name;
    }

    // The job as the device and image file windows store it: short forms of the chosen files.
    void ChooseJob(bool eeprom)
    {
        TParams &params = st7_screen1->Params;
        DecodeOptionBytes(0xFCED, params); // the option windows' initial choices
        params.DeviceName = "ST7FLITE39F2";
        params.FlashFile =
            ExistingFilePath(QFile::encodeName(Image(QStringLiteral("blink.s19"))).toStdString());
        params.EEPROMFile =
            eeprom ? ExistingFilePath(
                         QFile::encodeName(Image(QStringLiteral("eeprom.hex"))).toStdString())
                   : std::string();
        QVERIFY(!params.FlashFile.empty());
    }

    void ShowUploadWindow()
    {
        st7_screen7->show();
        st7_screen1->hide();
    }

    static void PlaceLoader(const QString &from)
    {
        const QString to = ProgramFolder() + QStringLiteral("ZVSEND");
        QFile::remove(to);
        QVERIFY(QFile::copy(from, to));
    }

    TWizardFixture fixture_;
    QString startDir_;
};

ZV_WINDOW_TEST_MAIN(TestUpload)

#include "test_upload.moc"
