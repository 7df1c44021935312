/*
 * Runs the station window, TStation, against a real loader or a small shell script and checks the
 * result text, counts, records and files each board leaves. For each test, init places the built
 * loader, writes a fresh job.zvp with serial numbering and starts its sequence; Open then shows
 * the window with the focus on ProgramButton. The tests rely on Press coming back only when the
 * board is finished, with events still handled meanwhile. Whatever has to happen during a run is
 * therefore set on a timer before the key is pressed.
 */
#include "WizardFixture.h"

#include "job/batch_upload.h"
#include "job/bench_settings.h"
#include "job/open_record_store.h"
#include "job/profile.h"
#include "job/upload_turn.h"
#include "platform/paths.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/BenchSettings.h"
#include "wizard/windows/Station.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace
{

// A stand-in loader that leaves its command line behind and ends as the script says.
void PlaceScriptLoader(const QByteArray &body)
{
    // The script adds its arguments as one line to ran.txt in the folder it is run from. The
    // number of lines is the number of runs, and no file means it never started. The body that
    // follows decides the output and the exit code.
    WriteBytes(ProgramFolder() + QStringLiteral("ZVSEND"),
               "#!/bin/sh\necho \"$*\" >>\"$PWD/ran.txt\"\n" + body, TFileMode::Executable);
}

QString Cell(QTableWidget *table, int row, int column)
{
    // A cell that has not been filled yet has no item. It reads as empty text, so a check that
    // retries can go on until the table is filled.
    QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// The station driven as a technician drives it: the keyboard, the window's own words.
class TestStation : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(BuiltLoader()), qPrintable(BuiltLoader()));
        qputenv("ZELVANE_STATION", "bench-7");
    }
    void init()
    {
        // Allows each upload 30 seconds; cleanup puts back LoaderTimeoutMs, as the value is static
        // and shared by all stations.
        TStation::LoaderTimeout = 30000;
        // Placed anew for each test, because several tests put a script in its place.
        PlaceLoader(BuiltLoader());
        // The staged images lie in the program folder, not in the test's own. One left by an
        // earlier test would break the check that a refused job stages nothing.
        for (const char *name : {"zv_flash.hex", "zv_eeprom.hex"})
            QFile::remove(ProgramFolder() + QLatin1String(name));
        fixture_.Start();
        dir_ = fixture_.StartDir();
        // The test works on a copy, since releasedJobThatDrifted changes the image on disk.
        QVERIFY(QFile::copy(SourceFile(QStringLiteral("resources/examples/blink.s19")),
                            dir_ + QStringLiteral("/blink.s19")));
        // With Format=DEC and Size=6 the serial is written as six digits: the start value 1042
        // becomes 001042, the form the result area shows.
        WriteBytes(dir_ + QStringLiteral("/job.zvp"),
                   "[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=blink.s19\r\nEEPROMFile=\r\n"
                   "OptionBytes=64749\r\n[Serial]\r\nMemory=EEPROM\r\nAddress=0x1000\r\n"
                   "Format=DEC\r\nSize=6\r\nStart=1042\r\nSequence=" +
                       // Sequences outlive the test's folder: each test numbers from its own.
                       QByteArray(QTest::currentTestFunction()) + "\r\n");
        std::ostringstream out, err;
        QCOMPARE(StartSequence(Profile(), out, err), 0);
    }
    void cleanup()
    {
        // The window is destroyed first, while the fixture it ran under is still up.
        station_.reset();
        fixture_.Stop();
        TStation::LoaderTimeout = LoaderTimeoutMs;
    }
    void cleanupTestCase()
    {
        // The loader and staged images are outside the folder of any single test, so they are
        // removed here once all tests are done.
        for (const char *name : {"ZVSEND", "zv_flash.hex", "zv_eeprom.hex"})
            QFile::remove(ProgramFolder() + QLatin1String(name));
    }

    // Enter alone programs board after board: each transferred, numbered and recorded, the
    // result in words and the counts kept.
    void fiveBoardsWithEnterAlone()
    {
        Open();
        QCOMPARE(QApplication::focusWidget(), station_->ProgramButton);
        QCOMPARE(station_->Release->text(),
                 QStringLiteral("Not released: the images are read as they are now"));
        // The next serial may appear a moment after the window does, so the check is retried and
        // not made just once.
        QTRY_COMPARE(station_->NextSerial->text(), QStringLiteral("Next serial: 1042 (001042)"));
        // Boards 0, 2 and 4 use Enter, 1 and 3 use Space; both must press the focused button. The
        // serial goes up by one each time, from 001042 to 001046 for board 4.
        for (int board = 0; board < 5; ++board) {
            Press(board % 2 ? Qt::Key_Space : Qt::Key_Return);
            QCOMPARE(station_->Result->text(),
                     QStringLiteral("PASS %1").arg(1042 + board, 6, 10, QLatin1Char('0')));
        }
        QCOMPARE(Contents(dir_ + QStringLiteral("/zelvane-programmer/transfers.txt")),
                 QByteArray("5\n"));
        const auto records = Records();
        QCOMPARE(records.size(), std::size_t(5));
        for (const TUploadRecord &record : records)
            QCOMPARE(QString::fromStdString(record.Result), QStringLiteral("done"));
        CheckCounts(0, {"5", "0", "5", "100%"});
        CheckCounts(1, {"5", "0", "5", "100%"});
        QTRY_COMPARE(station_->Records->rowCount(), 5);
        // The newest record is on top: row 0 holds 1046, the last of the five.
        QCOMPARE(Cell(station_->Records, 0, 1), QStringLiteral("1046"));
        QVERIFY(station_->Report->isHidden());
        QTRY_COMPARE(station_->NextSerial->text(), QStringLiteral("Next serial: 1047 (001047)"));
    }

    // A loader that refuses the job: FAIL in words, the report opened, the failure counted.
    void failingLoader()
    {
        Open();
        for (int board = 0; board < 4; ++board)
            Press(Qt::Key_Return);
        PlaceScriptLoader("echo 'Device not responding'\nexit 1\n");
        Press(Qt::Key_Return);
        QCOMPARE(station_->Result->text(),
                 QStringLiteral("FAIL: the programmer refused the job (exit 1)"));
        QVERIFY(station_->Report->isVisible());
        QVERIFY(station_->Report->toPlainText().contains(QStringLiteral("Device not responding")));
        // Four of the five boards passed, which gives 80.0%.
        CheckCounts(0, {"4", "1", "5", "80.0%"});
        // The next board is still pressed for with Enter; the report stays open.
        PlaceLoader(BuiltLoader());
        Press(Qt::Key_Return);
        QVERIFY(station_->Result->text().startsWith(QStringLiteral("PASS ")));
        // The last column stays at 80.0% although five of six attempts have now passed, which
        // would be 83.3%. It is not simply passes divided by attempts.
        CheckCounts(0, {"5", "1", "6", "80.0%"});
    }

    // "Stop" ends a running loader; neither Enter nor Space does.
    void stop()
    {
        Open();
        PlaceScriptLoader("sleep 30\n");
        // Set before the key press, because Press does not return until the run has ended. The
        // lambda is called in the middle of the run.
        QTimer::singleShot(300, [this] {
            QCOMPARE(station_->ProgramButton->text(), QStringLiteral("Stop"));
            QVERIFY(station_->Running());
            // The focus is still on the button, which now reads "Stop". Both keys must leave the
            // run alone, so that an extra Enter cannot end a board; only the click does.
            Press(Qt::Key_Return);
            Press(Qt::Key_Space);
            QVERIFY(station_->Running());
            Click(station_->ProgramButton);
        });
        Press(Qt::Key_Return);
        QVERIFY(!station_->Running());
        QCOMPARE(station_->Result->text(), QStringLiteral("FAIL: stopped"));
        QCOMPARE(station_->ProgramButton->text(), QStringLiteral("Program"));
        // One line means one run: the keys pressed during it did not start another afterwards.
        QCOMPARE(Contents(dir_ + QStringLiteral("/ran.txt")).count('\n'), 1);
        QCOMPARE(QString::fromStdString(Records().back().Result), QStringLiteral("stopped"));
    }

    // Another upload from the same program folder is waited for, and the result area says so
    // until its turn comes.
    void secondStationWaitsItsTurn()
    {
        Open();
        const int other = TakeUploadTurn();
        QVERIFY(other >= 0);
        QString shown;
        // After 400 ms the waiting text is kept for the check below, then closing the descriptor
        // gives up the lock and lets the station go on.
        QTimer::singleShot(400, [&] {
            shown = station_->Result->text();
            close(other);
        });
        Press(Qt::Key_Return);
        QCOMPARE(
            shown,
            QStringLiteral("Waiting for another upload from %1 to end...").arg(ProgramFolder()));
        QCOMPARE(station_->Result->text(), QStringLiteral("PASS 001042"));
    }

    // "Stop" while it waits for its turn ends the wait; the loader never runs.
    void stopWhileWaitingItsTurn()
    {
        Open();
        const int other = TakeUploadTurn();
        QVERIFY(other >= 0);
        QTimer::singleShot(400, [this] { Click(station_->ProgramButton); });
        Press(Qt::Key_Return);
        // The lock is given up only after Press has returned, so the wait was ended by the click
        // and not by the turn coming free.
        close(other);
        QCOMPARE(station_->Result->text(), QStringLiteral("FAIL: stopped"));
        QVERIFY(!QFile::exists(dir_ + QStringLiteral("/ran.txt")));
    }

    // A released job whose image changed on disk is refused before anything is staged.
    void releasedJobThatDrifted()
    {
        std::ostringstream out, err;
        // The release is made before the window opens, so that the station finds it in the
        // profile.
        QCOMPARE(
            RunRelease(Profile(), TPortTiming(), {TextToStd(dir_), ProgramDirectory()}, out, err),
            0);
        Open();
        QVERIFY(station_->Release->text().startsWith(QStringLiteral("Release ")));
        PlaceScriptLoader("exit 0\n");
        QFile image(dir_ + QStringLiteral("/blink.s19"));
        QVERIFY(image.open(QIODevice::Append));
        // In the S-record format this is an end record without data: count 03, address 0000 and
        // checksum FC. The file changes, but no program bytes are added to it.
        image.write("S9030000FC\r\n");
        image.close();
        Press(Qt::Key_Return);
        QVERIFY2(station_->Result->text().startsWith(
                     QStringLiteral("FAIL: The job has changed since its release ")),
                 qPrintable(station_->Result->text()));
        QVERIFY(station_->Report->toPlainText().contains(
            QStringLiteral("blink.s19 has changed since the release")));
        QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_flash.hex")));
        QVERIFY(!QFile::exists(dir_ + QStringLiteral("/ran.txt")));
        QVERIFY(station_->Release->text().contains(QStringLiteral("has changed")));
        // A refused job is not counted as a failed board. With no attempts there is no percentage
        // either, and a dash is shown.
        CheckCounts(0, {"0", "0", "0", "–"});
    }

    // The bench's settings outlive the window and reach the loader.
    void benchSettingsKeptAcrossRestart()
    {
        Open();
        // Registered before the click, because the dialog is modal and the click does not return
        // until it is closed.
        WhenModal([](QWidget *dialog) {
            auto *bench = qobject_cast<TBenchDialog *>(dialog);
            QVERIFY(bench);
            bench->Port->setCurrentIndex(2);
            bench->OnTime->setValue(5);
            bench->ResetDelay->setValue(30);
            QTest::keyClick(bench, Qt::Key_Return);
        });
        Click(station_->BenchButton);
        // Destroying the window before opening another means the values can only come back from
        // the stored settings.
        station_.reset();

        Open();
        QCOMPARE(station_->Bench->text(),
                 QStringLiteral("Bench: LPT 3, on-time 5 s, reset delay 30 µs"));
        const TPortTiming kept = ReadBenchSettings();
        QCOMPARE(kept.PortIndex, 2);
        PlaceScriptLoader("exit 0\n");
        Press(Qt::Key_Return);
        // The third entry has index 2, shown to the user as LPT 3 and passed to the loader as
        // LPT=02.
        QVERIFY(Contents(dir_ + QStringLiteral("/ran.txt")).contains("LPT=02"));
        // The bench settings are kept for the user, not in the job, so they are removed before
        // they can reach another test.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zelvane"),
                  QStringLiteral("zelvane"))
            .remove(QStringLiteral("Bench"));
    }

  private:
    static std::string TextToStd(const QString &text)
    {
        return QFile::encodeName(text).toStdString();
    }

    // Takes the program folder's turn as another upload would: the descriptor holding it, or -1.
    static int TakeUploadTurn()
    {
        const QByteArray lockFile = QFile::encodeName(ProgramFolder() + UploadLockName);
        // O_CLOEXEC keeps a loader started meanwhile from inheriting the descriptor; the lock
        // would otherwise last until that process ended as well.
        const int other = open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // A flock lock belongs to the opened file, not to the process, so this one holds up the
        // station even though both run in the same program. The caller gives the turn back by
        // closing the descriptor.
        if (other >= 0 && flock(other, LOCK_EX) != 0) {
            close(other);
            return -1;
        }
        return other;
    }

    std::string Profile() const { return TextToStd(dir_ + QStringLiteral("/job.zvp")); }

    void Open()
    {
        station_ = TStation::Open(Profile(), {TextToStd(dir_), ProgramDirectory()});
        QVERIFY(station_);
        station_->show();
        QVERIFY(QTest::qWaitForWindowExposed(station_.get()));
        station_->activateWindow();
        // Enter and Space act on the focused widget, so the tests need the focus here before their
        // first key press.
        station_->ProgramButton->setFocus();
    }

    std::vector<TUploadRecord> Records() const
    {
        TParams params;
        LoadProfile(Profile(), params);
        // Relies on the profile having a [Serial] section, as the one written by init does; Serial
        // is dereferenced without a check.
        return JobRecords(Profile(), &*params.Serial, "");
    }

    // The counts are read off the window's thread: they come a moment after the board.
    void CheckCounts(int row, const QStringList &expected)
    {
        for (int column = 0; column < 4; ++column)
            QTRY_COMPARE(Cell(station_->Counts, row, column), expected[column]);
    }

    TWizardFixture fixture_;
    QString dir_;
    // Made by Open and released in cleanup, or earlier by a test that opens the window a second
    // time.
    std::unique_ptr<TStation> station_;
};

ZV_WINDOW_TEST_MAIN(TestStation)
#include "test_station.moc"
