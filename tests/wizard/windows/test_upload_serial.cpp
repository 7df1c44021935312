/*
 * Checks numbered uploads from the window to the store: a rule is set in the serial dialog,
 * uploads write its serials into the image, and records are read back and compared with the bytes
 * handed over. Other tests call the dialog's accept() directly and look at its result, its rule
 * and the message shown, covering faulty keys, fields that would overwrite the image, and
 * sequences whose change or start needs consent. The last one blocks the store and checks whether
 * the upload still runs. Message box answers are queued before the call that raises the box.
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

// Serial numbers from the upload window: numbering and recording every board, the serial
// numbers dialog, and records that can't be written.
class TestUploadSerial : public TUploadWindowTest
{
    Q_OBJECT
  private slots:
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
        // Saved before the rule is set, since the sequence takes its name from the job: "job-"
        // with a profile, the device name without one.
        if (saved) {
            TFileDialog::QueueFileName(startDir_ + QStringLiteral("/job.zvp"));
            Click(st7_screen7->Button1);
        }
        auto *next = Find<QLabel>(st7_screen7, "Label7");
        // The label need not be up to date at once, so this check keeps the event loop running
        // until the text matches or the wait runs out.
        QTRY_COMPARE(next->text(), QStringLiteral("No serial numbers"));

        // Keys go to the widget with the focus, and that exists only in an active window, so
        // activation is awaited before the first key.
        QApplication::setActiveWindow(st7_screen7);
        QVERIFY(QTest::qWaitForWindowActive(st7_screen7));
        Button(st7_screen7, "Button5")->setFocus();
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Button(st7_screen7, "Button7"));
        // Set up before Space is pressed: that key opens the modal dialog and doesn't return until
        // it closes, so the steps inside have to run from within.
        WhenModal([](QWidget *dialog) {
            // A failed step must not leave the test waiting on the dialog.
            const auto close = qScopeGuard([dialog] {
                if (dialog)
                    dialog->close();
            });
            QVERIFY(qobject_cast<TSerialDialog *>(dialog));
            QApplication::setActiveWindow(dialog);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            // The keys below depend on the tab order: check box, Memory, Address, Format, Size,
            // Start, Step. A control moved in that order sends the values to the wrong fields.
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
            // Return accepts from Step. Last is never reached and stays unset, so the sequence has
            // no end.
            Press(Qt::Key_Return);
        });
        Press(Qt::Key_Space);
        QVERIFY(!QApplication::activeModalWidget());
        // A sequence of its own, named after the job and started in the store.
        TSerialRule rule = st7_screen1->Params.Serial.value_or(TSerialRule{});
        const std::string sequence = rule.Sequence;
        // The six hex digits aren't known beforehand, so the name is matched by pattern and then
        // cleared, which lets the rest of the rule be compared as a whole.
        QVERIFY2(QRegularExpression(saved ? QStringLiteral("^job-[0-9a-f]{6}$")
                                          : QStringLiteral("^ST7FLITE39F2-[0-9a-f]{6}$"))
                     .match(QString::fromStdString(sequence))
                     .hasMatch(),
                 sequence.c_str());
        rule.Sequence.clear();
        QCOMPARE(rule, EEPROMSerial());
        QTRY_COMPARE(next->text(), QStringLiteral("Next serial: 7 (000007)"));

        // Taken before the first upload, so that the query at the end leaves out anything recorded
        // earlier.
        const std::string since = UtcNow();
        const QString programmer = startDir_ + QStringLiteral("/zelvane-programmer/");
        QStringList flashCrcs, eepromCrcs;
        // The boards get 7, 10 and 13. The files are read within each round because the next
        // upload writes the same names again.
        for (int board = 0; board < 3; ++board) {
            Click(Button(st7_screen7, "Button5"));
            const QByteArray serial = QByteArray::number(7 + 3 * board).rightJustified(6, '0');
            // Offset 0x80 is the field's address 0x1080 less the EEPROM's start 0x1000. Board 1
            // has serial 10, padded to the field's six digits as 000010.
            QCOMPARE(Contents(programmer + QStringLiteral("eeprom.bin")).mid(0x80, 6), serial);
            // Computed here from the files handed over, so the console and the records are checked
            // against the actual bytes and not just against each other.
            flashCrcs << Crc32Of(programmer + QStringLiteral("flash.bin"));
            eepromCrcs << Crc32Of(programmer + QStringLiteral("eeprom.bin"));
            // value() gives an empty string when a transcript is missing, so the check below fails
            // with a message instead of stopping the program.
            const QString console = TLoaderConsole::Transcripts().value(board);
            // Six bytes from 0x1080 end at 0x1085. The serial's line has to come ahead of the
            // checksums.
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
        // 7 + 3 * 3 = 16: three numbers are used up, and the label has to follow without the
        // window being opened again.
        QTRY_COMPARE(next->text(), QStringLiteral("Next serial: 16 (000016)"));
        QVERIFY(TMessageBox::Shown().empty());

        // Opens the store from its path, so the records are read back from the file and not from
        // anything the window holds.
        const std::vector<TUploadRecord> records =
            TSqliteRecordStore(QFile::encodeName(store).toStdString())
                .ListRecords(sequence, "", since);
        QCOMPARE(records.size(), size_t(3));
        for (int board = 0; board < 3; ++board) {
            const TUploadRecord &record = records[size_t(board)];
            // The record holds the plain number, "7", while the image holds the padded "000007".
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
        // right() and bottom() of a QRect name the last pixel inside, so a strict comparison is
        // enough to show that two controls don't overlap.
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
        // Nobody has touched the address yet, so it moves along from 0x1000 to 0xE000.
        memory->setCurrentText(QStringLiteral("Flash"));
        QCOMPARE(address->text(), QStringLiteral("0xE000"));
        // Setting the text counts as typing. From here on the address stays put, even when the
        // memory changes back to EEPROM.
        address->setText(QStringLiteral("0x10F0"));
        memory->setCurrentText(QStringLiteral("EEPROM"));
        QCOMPARE(address->text(), QStringLiteral("0x10F0"));
        address->setText(QStringLiteral("0x1000"));
        // The dialog was opened without a rule, so numbering is switched on before accept();
        // Rule() is read below and has to hold one.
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
        // The device's EEPROM is 0x1000 to 0x10FF, so 0x2000 is a well-formed number that lies
        // outside it.
        QTest::newRow("address outside the EEPROM") << "Address"
                                                    << "0x2000"
                                                    << "";
        QTest::newRow("address not a number") << "Address"
                                              << "0x10G0"
                                              << "";
        QTest::newRow("size 0") << "Size"
                                << "0"
                                << "";
        // The size limit depends on the format, so this row switches to BE; the digits of DEC are
        // refused at 17 instead.
        QTest::newRow("size 9 of a binary field") << "Size"
                                                  << "9"
                                                  << "BE";
        QTest::newRow("size 17 of digits") << "Size"
                                           << "17"
                                           << "";
        // The rule's field has six digits and holds at most 999999, one less than this start.
        QTest::newRow("start past what the field holds") << "Start"
                                                         << "1000000"
                                                         << "";
        // Ten times 2 to the power of 64: arithmetic that wraps at 64 bits would turn it into 0
        // and let it through.
        QTest::newRow("huge start") << "Start"
                                    << "184467440737095516160"
                                    << "";
        QTest::newRow("negative start") << "Start"
                                        << "-1"
                                        << "";
        QTest::newRow("step 0") << "Step"
                                << "0"
                                << "";
        // The rule starts at 7, so a last number of 6 would leave no serial to give out.
        QTest::newRow("last before start") << "Last"
                                           << "6"
                                           << "";
        // Copied into a profile as it stands, the text after the line break would be a line of its
        // own and set Step to 0.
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
        // Opened on a valid rule, so the one field changed below is the only thing at fault and
        // the message has to name it.
        TSerialDialog dialog(EEPROMSerial(), QFile::encodeName(startDir_).toStdString(),
                             st7_screen1->Params, "", st7_screen7);
        if (!format.isEmpty())
            qobject_cast<QComboBox *>(dialog.Field("Format"))->setCurrentText(format);
        qobject_cast<QLineEdit *>(dialog.Field(key.toStdString()))->setText(value);
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        dialog.accept();

        // A QDialog's result is Rejected until it is accepted, so this shows that accept() turned
        // the input down.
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
        // With the size of 2 set in the test, 0xFFFE covers 0xFFFE to 0xFFFF and 0xE010 covers
        // 0xE010 to 0xE011, the ranges the refusals quote.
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
        // An answer is queued just for the rows that expect a refusal; the row that is taken has
        // to get by without any message box.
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
        // Five fields were changed, yet a refusal must hand back the rule the dialog was opened
        // with, not a mixture.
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
        // Puts the sequence into the store with no last number, which the dialog's 900 then
        // contradicts.
        SetSequenceRule("", running);
        const std::string startDir = QFile::encodeName(startDir_).toStdString();
        // No comes first because it leaves the store alone, so the second round meets the same
        // question. After Yes the stored rule would already have changed.
        for (const bool yes : {false, true}) {
            TSerialDialog dialog(running, startDir, st7_screen1->Params, "", st7_screen7);
            qobject_cast<QLineEdit *>(dialog.Field("Last"))->setText(QStringLiteral("900"));
            TMessageBox::QueueAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
            dialog.accept();
            QCOMPARE(dialog.result(), int(yes ? QDialog::Accepted : QDialog::Rejected));
            // Shown() gathers the questions of all rounds, so the newest one is at the back.
            const QString asked = TMessageBox::Shown().back().Text;
            QVERIFY2(asked.contains(QStringLiteral("Last 900 here, none in the sequence")),
                     qPrintable(asked));
            // Looked up with the rule as it was before the change. After No it still matches the
            // store and the state is Running; after Yes the store has Last 900 and the state is
            // RuleDiffers.
            const TSequenceLook look = LookUpSequence("", running);
            QCOMPARE(int(look.State),
                     int(yes ? TSequenceLook::RuleDiffers : TSequenceLook::Running));
        }

        // Has a sequence name but is never put into the store, as with a rule that came from
        // elsewhere. No comes first here too, since Yes starts the sequence and the question would
        // not come again.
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
        // Emptied and made anew, so no records.db from an earlier row is there to be opened or to
        // stand in the way of the folder created below.
        QDir(stores).removeRecursively();
        QVERIFY(QDir().mkpath(stores));
        if (serial) {
            TSerialRule rule = EEPROMSerial();
            rule.Sequence = "job-123abc";
            // Points into the folder that is blocked further down, so the reservation of a number
            // meets the obstacle.
            rule.Store = QFile::encodeName(jobs + QStringLiteral("/records.db")).toStdString();
            st7_screen1->Params.Serial = rule;
        }
        ShowUploadWindow();
        TFileDialog::QueueFileName(jobs + QStringLiteral("/job.zvp"));
        // Saved before the folder is blocked: for a job with a serial, the profile goes into the
        // very folder that becomes read-only.
        Click(st7_screen7->Button1);
        const QByteArray folder = QFile::encodeName(stores);
        // Mode 0555 lets the folder be read and entered but takes no new files. The other way puts
        // a folder at the store's own path, so no database file can be opened there.
        if (readOnlyFolder)
            QVERIFY(chmod(folder.constData(), 0555) == 0);
        else
            QVERIFY(QDir().mkdir(stores + QStringLiteral("/records.db")));
        // A failed check returns early, and a folder left read-only could not be cleared away
        // afterwards. The guard gives the write permission back on every way out.
        const auto writable = qScopeGuard([&] { chmod(folder.constData(), 0755); });

        // Queued for the serial case alone, where the refusal comes as a message box; without a
        // serial the note goes to the console.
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
            // The number is reserved before anything else happens, so a refusal leaves no console,
            // no staged image and no programmer folder.
            QVERIFY(TLoaderConsole::Transcripts().isEmpty());
            QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));
            QVERIFY(!QFile::exists(programmer));
        } else {
            QVERIFY(TMessageBox::Shown().empty());
            QCOMPARE(TLoaderConsole::Transcripts().size(), 1);
            const QString console = TLoaderConsole::Transcripts().front();
            QVERIFY2(console.contains(QStringLiteral("No record was kept of this upload. ")),
                     qPrintable(console));
            // Losing the record doesn't stop the transfer: the programmer's own file shows that
            // the upload went through.
            QCOMPARE(Contents(programmer + QStringLiteral("transfers.txt")), QByteArray("1\n"));
        }
    }
};

ZV_WINDOW_TEST_MAIN(TestUploadSerial)

#include "test_upload_serial.moc"
