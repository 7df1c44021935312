/*
 * Presses "Upload" in st7_screen7 and follows the job through staging, the echo file, the loader's
 * run and the console transcript. UploadWindowTest.h supplies the helpers: ChooseJob sets up the
 * job, ShowUploadWindow brings up the window and CommandShown reads the command line in it. The
 * tests compare that line with zvparam.txt, the staged images in the program folder and what the
 * loader leaves in zelvane-programmer. Message boxes and file dialogs take their answers from
 * queues, so an answer has to be queued before the click that needs it. The failure tests also
 * check how far an upload got, because staging comes before the echo file and that before the
 * loader.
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

// "Upload": the job it stages and runs, the command line it shows, and what stops it.
class TestUpload : public TUploadWindowTest
{
    Q_OBJECT
  private slots:
    // A port or on-time of -1 means that the control is not touched, so the first row shows what
    // the defaults produce.
    void uploadRunsTheLoaderWithTheJob_data()
    {
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("onTime");
        QTest::addColumn<QByteArray>("commandLine");
        // The on-time goes out multiplied by four, as the last byte of RAW=0F01: the default of 1
        // second gives 04. There is no EFILE part, because no EEPROM image is chosen.
        QTest::newRow("flash only, port window untouched")
            << false << -1 << -1
            << QByteArray("ZVSEND  LPT=00 HVER=01 SVER=24 INTERNALE2 BOOTBLOCK=06 STFIX "
                          "DEVICE=ST7FLITE39F2 FFILE=zv_flash.hex RAW=050300FCED RAW=11014B "
                          "RAW=0F0104 RAW=0D041004FF00");
        // Port index 2 becomes LPT=02. The longest on-time, 63, gives 63 * 4 = 252, which is FC;
        // 64 would give 256 and no longer fit in the byte.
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
        // An older echo file is put in place first, so the comparison below also proves that it is
        // replaced and not added to.
        WriteBytes(startDir_ + QStringLiteral("/zvparam.txt"), "ZVSEND  LPT=00 DEVICE=EARLIER\r\n");
        ShowUploadWindow();
        // The window shows beforehand the very line that "Upload" then runs.
        const QString shown = CommandShown();
        QCOMPARE(shown, QString::fromLatin1(commandLine));
        Click(Button(st7_screen7, "Button5"));

        // The queue of shown boxes must be empty: an upload that succeeds asks and reports nothing
        // outside its console.
        QVERIFY(TMessageBox::Shown().empty());
        // The upload has moved the working directory back from "my images" to the start folder,
        // where the loader runs.
        QCOMPARE(QDir::currentPath(), startDir_);
        QCOMPARE(Contents(startDir_ + QStringLiteral("/zvparam.txt")), shown.toLatin1() + "\r\n");
        QCOMPARE(Contents(startDir_ + QStringLiteral("/zvparam.txt")), commandLine + "\r\n");
        QVERIFY(!QFile::exists(elsewhere + QStringLiteral("/zvparam.txt")));
        // Uploading must not alter the line on display, so it still matches what was run.
        QCOMPARE(CommandShown(), shown);
        // The image is staged byte for byte under a fixed name. An S-record file keeps its format
        // even though the copy ends in .hex.
        QCOMPARE(Contents(ProgramFolder() + QStringLiteral("zv_flash.hex")),
                 Contents(Image(QStringLiteral("blink.s19"))));
        // Without an EEPROM image there must be no staged EEPROM file at all, not merely an unused
        // one.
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
        // The loader counts its transfers in this file. One click must give exactly one.
        QCOMPARE(Contents(programmer + QStringLiteral("transfers.txt")), QByteArray("1\n"));
        QVERIFY(Contents(programmer + QStringLiteral("job.txt")).contains("Device=ST7FLITE39F2\n"));
        QCOMPARE(QFile::exists(programmer + QStringLiteral("eeprom.bin")), eeprom);

        QCOMPARE(TLoaderConsole::Transcripts().size(), 1);
        const QString console = TLoaderConsole::Transcripts().constFirst();
        // The report names the folder by its resolved path, so the expected text is built with
        // canonicalPath, which follows symbolic links.
        const QString report =
            QStringLiteral("Job transferred to %1/zelvane-programmer (transfer 1)\n")
                .arg(QDir(startDir_).canonicalPath());
        QVERIFY2(console.contains(report), qPrintable(console));
        QVERIFY2(
            console.endsWith(QStringLiteral("\n\nDone: ZVSEND transferred the job (exit code 0).")),
            qPrintable(console));
        // Once the upload is over, the upload window is the only wizard window in view.
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen7});
    }

    // One profile, two routes: restored and walked through with "Next >", or uploaded from
    // the command line. Both must send the same job, the EEPROM image included.
    void aRestoredJobUploadsAsTheCommandLineUploadsIt()
    {
        const QString profile = startDir_ + QStringLiteral("/job.zvp");
        // 64749 is FCED in hexadecimal, the same digits that end RAW=050300FCED in the command
        // lines of the test above.
        WriteBytes(profile,
                   "[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=" +
                       QFile::encodeName(Image(QStringLiteral("blink.s19"))) +
                       "\r\nEEPROMFile=" + QFile::encodeName(Image(QStringLiteral("eeprom.hex"))) +
                       "\r\nOptionBytes=64749\r\n");
        const QString programmer = startDir_ + QStringLiteral("/zelvane-programmer/");

        TFileDialog::QueueFileName(profile);
        Click(Button(st7_screen1, "Button5"));
        // Presses "Next >" on the first six windows of the chain, changing nothing, which must end
        // at the upload window.
        for (TWizardForm *form : ChainOfWindows().mid(0, 6))
            Click(form->Button2);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen7});
        Click(Button(st7_screen7, "Button5"));
        QVERIFY(TMessageBox::Shown().empty());
        // The echo file and the job are kept as the window's route left them, to be compared with
        // those of the command line.
        const QByteArray windowsEcho = Contents(startDir_ + QStringLiteral("/zvparam.txt"));
        const QByteArray windowsJob = Contents(programmer + QStringLiteral("job.txt"));
        QVERIFY2(windowsEcho.contains(" EFILE=zv_eeprom.hex "), windowsEcho.constData());
        // With the first echo file gone, the comparison below can only succeed if the second
        // upload writes its own.
        QVERIFY(QFile::remove(startDir_ + QStringLiteral("/zvparam.txt")));

        std::ostringstream out, err;
        // A default TPortTiming stands for the port window that was passed through untouched; the
        // equal echo files show that the two agree.
        QCOMPARE(RunBatchUpload(QFile::encodeName(profile).toStdString(), TPortTiming{},
                                {QFile::encodeName(startDir_).toStdString(), ProgramDirectory()},
                                out, err),
                 0);
        QCOMPARE(Contents(startDir_ + QStringLiteral("/zvparam.txt")), windowsEcho);
        QCOMPARE(Contents(programmer + QStringLiteral("job.txt")), windowsJob);
        // Both routes use the same start folder, so the second upload is counted on from the
        // first.
        QCOMPARE(Contents(programmer + QStringLiteral("transfers.txt")), QByteArray("2\n"));
    }

    // "Release..." releases the saved job as --release does; a drifted image is then refused
    // before anything is staged, and saving a changed job asks before it drops the release.
    void releaseFromTheWindow()
    {
        ChooseJob(false);
        ShowUploadWindow();
        // The job has not been saved yet, so there is no file to release. The first click only
        // brings up a box asking for it to be saved.
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(Button(st7_screen7, "Button8"));
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        QVERIFY(TMessageBox::Shown().back().Text.startsWith(QStringLiteral("Save the job")));

        const QString profile = startDir_ + QStringLiteral("/job.zvp");
        // The name is for the save that follows. After it, the release goes through without
        // another box, which is why the count below is still one.
        TFileDialog::QueueFileName(profile);
        Click(st7_screen7->Button1);
        Click(Button(st7_screen7, "Button8"));
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        const QString released = Find<QLabel>(st7_screen7, "Label6")->text();
        QVERIFY2(released.startsWith(QStringLiteral("Released as ")), qPrintable(released));
        QVERIFY(Contents(profile).contains("\r\n[Release]\r\n"));
        // With its files unchanged, the released job uploads normally and leaves the first
        // transcript.
        Click(Button(st7_screen7, "Button5"));
        QCOMPARE(TLoaderConsole::Transcripts().size(), 1);

        // Other contents are written under the same name, so the path in the job still holds but
        // the file is no longer the one released.
        WriteBytes(Image(QStringLiteral("blink.s19")),
                   Contents(SourceFile(QStringLiteral("resources/examples/blink.hex"))));
        // The upload above has left its staged copy. It is removed so that a missing file after
        // the refusal proves that nothing was staged.
        QFile::remove(ProgramFolder() + QStringLiteral("zv_flash.hex"));
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(Button(st7_screen7, "Button5"));
        QCOMPARE(TMessageBox::Shown().size(), size_t(2));
        QVERIFY2(TMessageBox::Shown().back().Text.contains(
                     QStringLiteral("blink.s19 has changed since the release")),
                 qPrintable(TMessageBox::Shown().back().Text));
        // Still the one transcript from before: the refusal came before a console run.
        QCOMPARE(TLoaderConsole::Transcripts().size(), 1);
        QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));

        // Changed, the job keeps its release in the file until the user agrees to drop it.
        st7_screen1->Params.ReadOutProtection ^= 1;
        const QByteArray before = Contents(profile);
        TMessageBox::QueueAnswer(QMessageBox::No);
        Click(st7_screen7->Button1);
        // After "No" the file is compared as a whole, so neither the release nor anything else in
        // it may have changed.
        QCOMPARE(Contents(profile), before);
        QCOMPARE(TMessageBox::Shown().back().Title, QStringLiteral("Confirm"));
        // Two answers are used in this order: the first agrees to drop the release, the second to
        // replace the existing file.
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        TMessageBox::QueueAnswer(QMessageBox::Yes); // replace the file
        TFileDialog::QueueFileName(profile);
        Click(st7_screen7->Button1);
        QVERIFY(!Contents(profile).contains("[Release]"));
        // The release has to go from the job in memory as well as from the file.
        QVERIFY(!st7_screen1->Params.Release);
    }

    // The command line is built again whenever the window is shown. This test goes back, changes
    // the port and on-time, returns, and expects the new values without any other action.
    void theCommandFollowsThePortWindowOnEveryShow()
    {
        ChooseJob(true);
        ShowUploadWindow();
        QVERIFY(CommandShown().startsWith(QStringLiteral("ZVSEND  LPT=00 ")));
        auto *memo = Find<QPlainTextEdit>(st7_screen7, "Memo1");
        // The text cannot be edited but can be selected from the keyboard, so it can be copied
        // without a mouse.
        QVERIFY(memo->isReadOnly());
        QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        QCOMPARE(QAccessible::queryAccessibleInterface(memo)->text(QAccessible::Name),
                 QStringLiteral("Loader command"));
        // The whole command is in view, without scrolling.
        QVERIFY(QTest::qWaitForWindowExposed(st7_screen7));
        QVERIFY(!memo->verticalScrollBar()->isVisible());
        // A maximum of 0 means there is nothing to scroll to, a stronger check than the bar merely
        // being out of sight.
        QCOMPARE(memo->verticalScrollBar()->maximum(), 0);

        Click(st7_screen7->Button3);
        QApplication::setActiveWindow(st7_screen8);
        QVERIFY(QTest::qWaitForWindowActive(st7_screen8));
        QTest::mouseClick(Find<QRadioButton>(st7_screen8, "RadioGroup1_2"), Qt::LeftButton);
        auto *onTime = Find<TSpinEdit>(st7_screen8, "SpinEdit1");
        QTest::mouseClick(onTime, Qt::LeftButton, {}, QPoint(8, onTime->height() / 2));
        // Select all and delete clear the old value first; typing 3 next to the default 1 would
        // make another number.
        QTest::keyClick(onTime, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(onTime, Qt::Key_Delete);
        QTest::keyClicks(onTime, QStringLiteral("3"));
        Click(st7_screen8->Button2);

        // The third port gives LPT=02, and 3 seconds become 3 * 4 = 12, which is 0C at the end of
        // RAW=0F010C. The other parts are the same as in the flash and EEPROM row above.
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
        // The echo file and the job are kept from the first run, because the second one writes to
        // the same paths.
        const QByteArray first = Contents(startDir_ + QStringLiteral("/zvparam.txt"));
        const QByteArray job = Contents(startDir_ + QStringLiteral("/zelvane-programmer/job.txt"));
        Click(Button(st7_screen7, "Button5"));

        QVERIFY(TMessageBox::Shown().empty());
        // Equal contents also mean that the echo file holds one line after two runs, not two.
        QCOMPARE(Contents(startDir_ + QStringLiteral("/zvparam.txt")), first);
        QVERIFY(first.contains(" FFILE=zv_flash.hex EFILE=zv_eeprom.hex "));
        QCOMPARE(Contents(ProgramFolder() + QStringLiteral("zv_flash.hex")),
                 Contents(Image(QStringLiteral("blink.s19"))));
        QCOMPARE(Contents(ProgramFolder() + QStringLiteral("zv_eeprom.hex")),
                 Contents(Image(QStringLiteral("eeprom.hex"))));
        const QString programmer = startDir_ + QStringLiteral("/zelvane-programmer/");
        QCOMPARE(Contents(programmer + QStringLiteral("job.txt")), job);
        // The job is the same, but the transfer is a new one: the count goes to 2 and the second
        // transcript names it.
        QCOMPARE(Contents(programmer + QStringLiteral("transfers.txt")), QByteArray("2\n"));
        QCOMPARE(TLoaderConsole::Transcripts().size(), 2);
        QVERIFY(TLoaderConsole::Transcripts()[1].contains(QStringLiteral("(transfer 2)")));
    }

    void anImageThatCantBeStagedStopsTheUploadWithTheReason()
    {
        ChooseJob(false);
        // The image is deleted after it was chosen, so the job still names it and the copy fails
        // only when "Upload" is pressed.
        QVERIFY(QFile::remove(Image(QStringLiteral("blink.s19"))));
        ShowUploadWindow();
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(Button(st7_screen7, "Button5"));

        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        const TMessageBox::TShown &box = TMessageBox::Shown().front();
        QCOMPARE(box.Title, QStringLiteral("Error"));
        // The box must name both the source and the destination. Only the text up to the colon is
        // compared; the reason after it is left open.
        QVERIFY2(box.Text.startsWith(QStringLiteral("Cannot copy ") + Image("blink.s19") +
                                     QStringLiteral(" to ") + ProgramFolder() +
                                     QStringLiteral("zv_flash.hex: ")),
                 qPrintable(box.Text));
        // Staging is the first step, so when it fails there is no echo file, no staged image, no
        // transcript and no programmer folder.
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
        // Takes the lock as another upload would. O_CLOEXEC keeps the descriptor out of child
        // processes, so that the close below really gives the lock up.
        const int other = open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(other >= 0);
        // A flock lock belongs to the opened file and not to the process, so it also holds up the
        // window's own attempt in this same program.
        QVERIFY(flock(other, LOCK_EX) == 0);
        ChooseJob(false);
        ShowUploadWindow();
        // The first wait is left to run out: 300 ms is the "0.3 seconds" expected in its
        // transcript.
        Tst7_screen7::LoaderTimeout = 300;
        Click(Button(st7_screen7, "Button5"));
        // The long limit is set back for the second wait, so that it is "Stop" after 300 ms that
        // ends it and not the time limit.
        Tst7_screen7::LoaderTimeout = 30000;
        // Set before the click, which does not return while the upload waits. The console is
        // looked up only when the timer fires, because it does not exist until then.
        QTimer::singleShot(300, st7_screen7, [] {
            if (auto *console = st7_screen7->findChild<TLoaderConsole *>())
                QTest::mouseClick(console->StopButton, Qt::LeftButton);
        });
        Click(Button(st7_screen7, "Button5"));
        // The lock is held until both uploads have ended, so neither of them can have got its
        // turn.
        close(other);

        const QString waiting = QStringLiteral("Waiting for another upload from ") +
                                ProgramFolder() + QStringLiteral(" to end...\n");
        // A wait that is given up leaves a transcript too, although the loader was never started.
        QCOMPARE(TLoaderConsole::Transcripts().size(), 2);
        QVERIFY2(TLoaderConsole::Transcripts()[0].startsWith(waiting) &&
                     TLoaderConsole::Transcripts()[0].endsWith(
                         QStringLiteral(" to end after 0.3 seconds.")),
                 qPrintable(TLoaderConsole::Transcripts()[0]));
        QVERIFY2(
            TLoaderConsole::Transcripts()[1].startsWith(waiting) &&
                TLoaderConsole::Transcripts()[1].contains(QStringLiteral("stopped by the user")),
            qPrintable(TLoaderConsole::Transcripts()[1]));
        // Running out of time and being stopped are both told in the console, so no message box
        // may appear.
        QVERIFY(TMessageBox::Shown().empty());
        QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));
        QVERIFY(!QFile::exists(startDir_ + QStringLiteral("/zvparam.txt")));
    }

    void aLoaderThatCantBeStartedShowsWhy()
    {
        // The loader is removed while the images stay in place, so the upload gets through staging
        // and fails only at the start of the program.
        QVERIFY(QFile::remove(ProgramFolder() + QStringLiteral("ZVSEND")));
        ChooseJob(false);
        ShowUploadWindow();
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(Button(st7_screen7, "Button5"));

        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        QCOMPARE(TMessageBox::Shown().front().Title, QStringLiteral("Error"));
        QCOMPARE(TMessageBox::Shown().front().Text, QStringLiteral("ZVSEND was not found"));
        // A loader that never started leaves no transcript. The reason is given in the message box
        // instead.
        QVERIFY(TLoaderConsole::Transcripts().isEmpty());
        // Staging and the echo file come first, as ever.
        QVERIFY(QFile::exists(startDir_ + QStringLiteral("/zvparam.txt")));
        QVERIFY(QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));
    }
};

ZV_WINDOW_TEST_MAIN(TestUpload)

#include "test_upload.moc"
