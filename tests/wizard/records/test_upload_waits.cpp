#include "WizardFixture.h"
#include "pg_server.h"

#include "core/option_word.h"
#include "job/open_record_store.h"
#include "job/profile.h"
#include "job/upload_checks.h"
#include "platform/paths.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/LoaderConsole.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/SerialDialog.h"
#include "wizard/windows/Station.h"
#include "wizard/windows/scr_7.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <set>

namespace
{

// Signals every process of the server: the postmaster, then the sessions it started (one that
// ended meanwhile is none of them).
QByteArray SignalServerCommand(const TPgServer &server, const char *signal)
{
    const QByteArray postmaster = "$(head -n 1 " +
                                  QFile::encodeName(QString::fromStdString(server.Folder())) +
                                  "/data/postmaster.pid)";
    const QByteArray kill = "kill -" + QByteArray(signal) + " ";
    return kill + postmaster + " && { " + kill + "$(ps -o pid= --ppid " + postmaster +
           ") 2>/dev/null || true; }";
}

void SignalServer(const TPgServer &server, const char *signal)
{
    QCOMPARE(std::system(SignalServerCommand(server, signal).constData()), 0);
}

// What a user sees of a window while its records are waited for: the window's event loop is
// measured by a timer started before the click, and "Stop" is pressed as soon as the window
// shows the wait.
struct TWaitSeen {
    int Ticks = 0;        // of a 50 ms timer, all through the wait
    int TicksAtWait = -1; // when the window first showed the wait
    QString TextAtWait;   // what it said then
    bool StopEnabled = false;
};

// One upload from the upload window, its wait stopped once the console shows it and says what
// it waits for.

TWaitSeen UploadAndStopTheWait()
{
    TWaitSeen seen;
    QTimer watcher;
    watcher.setInterval(50);
    QObject::connect(&watcher, &QTimer::timeout, [&seen] {
        ++seen.Ticks;
        auto *console = st7_screen7->findChild<TLoaderConsole *>();
        if (seen.TicksAtWait >= 0 || !console || !console->Waiting->isVisible() ||
            !console->Text().contains(QStringLiteral("waiting for the records database: ")))
            return;
        seen.TicksAtWait = seen.Ticks;
        seen.TextAtWait = console->Text();
        seen.StopEnabled = console->StopButton->isEnabled();
        QTest::mouseClick(console->StopButton, Qt::LeftButton);
    });
    watcher.start();
    Click(Button(st7_screen7, "Button5"));
    return seen;
}

} // namespace

// The upload window, its serial dialog and the station go on answering while the records server
// is silent (SIGSTOP), and "Stop" ends the wait; no number is handed out twice, and the records
// say what became of each.
class TestUploadWaits : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(BuiltLoader()), qPrintable(BuiltLoader()));
        server_ = std::make_unique<TPgServer>(ZV_PG_SERVER);
    }
    void init()
    {
        TLoaderConsole::ResetTestHooks();
        Tst7_screen7::LoaderTimeout = 30000;
        PlaceLoader(QString());
        for (const char *name : {"zv_flash.hex", "zv_eeprom.hex"})
            QFile::remove(ProgramFolder() + QLatin1String(name));
        fixture_.Start();
        startDir_ = fixture_.StartDir();
        for (const char *name : {"blink.s19", "eeprom.hex"})
            QVERIFY(QFile::copy(SourceFile(QStringLiteral("resources/examples/") + name),
                                startDir_ + QLatin1Char('/') + QLatin1String(name)));
        TParams &params = st7_screen1->Params;
        DecodeOptionBytes(0xFCED, params);
        params.DeviceName = "ST7FLITE39F2";
        params.FlashFile =
            QFile::encodeName(startDir_ + QStringLiteral("/blink.s19")).toStdString();
        params.EEPROMFile =
            QFile::encodeName(startDir_ + QStringLiteral("/eeprom.hex")).toStdString();
        // Where the sample EEPROM image leaves 0xFF, in a sequence of this test's own.
        rule_ = TSerialRule{};
        rule_.Memory = TSerialRule::EEPROM;
        rule_.Address = 0x1080;
        rule_.Format = TSerialRule::DEC;
        rule_.Size = 6;
        rule_.Start = 7;
        rule_.Step = 3;
        rule_.OnFailure = TSerialRule::Reuse;
        rule_.Database = server_->Service();
        rule_.Sequence = QTest::currentTestFunction();
        SetSequenceRule("", rule_);
        params.Serial = rule_;
        st7_screen7->show();
        st7_screen1->hide();
        QTRY_COMPARE(Find<QLabel>(st7_screen7, "Label7")->text(),
                     QStringLiteral("Next serial: 7 (000007)"));
    }
    void cleanup()
    {
        // However the test ended, the server answers again before anything waits on it.
        SignalServer(*server_, "CONT");
        fixture_.Stop();
        Tst7_screen7::LoaderTimeout = LoaderTimeoutMs;
    }
    void cleanupTestCase()
    {
        if (server_)
            SignalServer(*server_, "CONT");
        server_.reset();
        for (const char *name : {"ZVSEND", "ZVSEND.real", "zv_flash.hex", "zv_eeprom.hex"})
            QFile::remove(ProgramFolder() + QLatin1String(name));
    }

    // Silent before the number is reserved: nothing is staged or handed out, and the next
    // upload gets the number this one would have had.
    void stopEndsAWaitBeforeReserving()
    {
        SignalServer(*server_, "STOP");
        const TWaitSeen seen = UploadAndStopTheWait();
        SignalServer(*server_, "CONT");

        // The window's loop went on all along: a blocked one would tick once at most, a live one
        // twenty times a second.
        QVERIFY2(seen.TicksAtWait >= 5, qPrintable(QString::number(seen.TicksAtWait)));
        QVERIFY(seen.StopEnabled);
        QVERIFY2(seen.TextAtWait.contains(QStringLiteral(
                     "waiting for the records database: the server does not answer\n")),
                 qPrintable(seen.TextAtWait));
        QCOMPARE(TLoaderConsole::Transcripts().size(), 1);
        QVERIFY2(TLoaderConsole::Transcripts()[0].contains(
                     QStringLiteral("Stopped: waiting was stopped by the user after ")),
                 qPrintable(TLoaderConsole::Transcripts()[0]));
        QVERIFY(TMessageBox::Shown().empty());
        QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_eeprom.hex")));
        QVERIFY(!QFile::exists(startDir_ + QStringLiteral("/zvparam.txt")));

        Click(Button(st7_screen7, "Button5"));
        QCOMPARE(TLoaderConsole::Transcripts().size(), 2);
        QVERIFY2(TLoaderConsole::Transcripts()[1].startsWith(QStringLiteral("Serial: 7,")),
                 qPrintable(TLoaderConsole::Transcripts()[1]));
        const std::vector<TUploadRecord> records = JobRecords("", &rule_, "");
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0].Serial, std::string("7"));
        QCOMPARE(records[0].Result, std::string("done"));
    }

    // Silent once the board is programmed: "Stop" ends the wait for its result, the number
    // stays reserved, and the next upload burns it with a record saying so.
    void stopEndsAWaitForTheBoardsResult()
    {
        PlaceLoader(QStringLiteral("#!/bin/sh\n") +
                    QString::fromUtf8(SignalServerCommand(*server_, "STOP")) +
                    QStringLiteral("\nexec \"$(dirname \"$0\")/ZVSEND.real\" \"$@\"\n"));
        const TWaitSeen seen = UploadAndStopTheWait();
        SignalServer(*server_, "CONT");
        PlaceLoader(QString());

        QVERIFY2(seen.TicksAtWait >= 5, qPrintable(QString::number(seen.TicksAtWait)));
        QCOMPARE(TLoaderConsole::Transcripts().size(), 1);
        const QString console = TLoaderConsole::Transcripts()[0];
        QVERIFY2(console.startsWith(QStringLiteral("Serial: 7,")), qPrintable(console));
        QVERIFY2(console.contains(QStringLiteral("The result of this upload (done, serial 7) "
                                                 "could not be written. Stopped while waiting")),
                 qPrintable(console));
        QVERIFY2(console.contains(QStringLiteral("The board holds serial 7 (000007).")),
                 qPrintable(console));
        QVERIFY(TMessageBox::Shown().empty());

        // The session of the stopped wait ends once its server runs again, and with it the
        // reservation's lock.
        QTRY_COMPARE_WITH_TIMEOUT(
            server_->Query("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"),
            std::string("0"), 20000);
        Click(Button(st7_screen7, "Button5"));
        QCOMPARE(TLoaderConsole::Transcripts().size(), 2);
        QVERIFY2(TLoaderConsole::Transcripts()[1].startsWith(QStringLiteral("Serial: 10,")),
                 qPrintable(TLoaderConsole::Transcripts()[1]));

        const std::vector<TUploadRecord> records = JobRecords("", &rule_, "");
        QCOMPARE(records.size(), size_t(2));
        std::set<std::string> serials;
        for (const TUploadRecord &record : records)
            QVERIFY2(serials.insert(record.Serial).second, record.Serial.c_str());
        QCOMPARE(records[0].Serial, std::string("7"));
        QCOMPARE(records[0].Result, std::string("ended without a result: the upload of station ") +
                                        records[0].Station +
                                        " is gone; number burned, the loader may have written it");
        QCOMPARE(records[1].Result, std::string("done"));
    }

    // The serial dialog looks the sequence up off the window's thread: it answers while the
    // server is silent, "Cancel" reads "Stop" and ends the wait, and the dialog stays, its rule
    // unchanged, for another try or "Cancel".
    void theSerialDialogWaitsUntilStop()
    {
        SignalServer(*server_, "STOP");
        TWaitSeen seen;
        bool okWhileWaiting = true;
        QTimer watcher;
        watcher.setInterval(50);
        connect(&watcher, &QTimer::timeout, [&seen, &okWhileWaiting] {
            ++seen.Ticks;
            auto *dialog = qobject_cast<TSerialDialog *>(QApplication::activeModalWidget());
            if (seen.TicksAtWait >= 0 || !dialog || !dialog->Waiting->isVisible())
                return;
            seen.TicksAtWait = seen.Ticks;
            seen.TextAtWait =
                dialog->Waiting->text() + QLatin1Char('|') + Button(dialog, "CancelButton")->text();
            okWhileWaiting = Button(dialog, "OKButton")->isEnabled();
            Click(Button(dialog, "CancelButton"));
        });
        bool stayed = false;
        QString cancelAfter;
        WhenModal([&](QWidget *dialog) {
            Click(Button(dialog, "OKButton"));
            stayed = dialog->isVisible();
            cancelAfter = Button(dialog, "CancelButton")->text();
            Click(Button(dialog, "CancelButton"));
        });
        watcher.start();
        Click(Button(st7_screen7, "Button7"));
        watcher.stop();
        SignalServer(*server_, "CONT");

        QVERIFY2(seen.TicksAtWait >= 5, qPrintable(QString::number(seen.TicksAtWait)));
        QVERIFY2(seen.TextAtWait.startsWith(QStringLiteral("Waiting for the records database")) &&
                     seen.TextAtWait.endsWith(QStringLiteral("|Stop")),
                 qPrintable(seen.TextAtWait));
        QVERIFY(!okWhileWaiting);
        QVERIFY(stayed);
        QCOMPARE(cancelAfter, QStringLiteral("Cancel"));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(TMessageBox::Shown().empty());
        QCOMPARE(st7_screen1->Params.Serial, std::optional<TSerialRule>(rule_));
    }

    // The station reserves off the window's thread too: it answers while the server is
    // silent, says what it waits for where the result shows, and "Stop" ends the wait with the
    // board failed and nothing staged.
    void theStationWaitsUntilStop()
    {
        const QString profile = startDir_ + QStringLiteral("/board.zvp");
        SaveProfile(QFile::encodeName(profile).toStdString(), st7_screen1->Params);
        const std::unique_ptr<TStation> station =
            TStation::Open(QFile::encodeName(profile).toStdString(),
                           {QFile::encodeName(startDir_).toStdString(), ProgramDirectory()});
        QVERIFY(station);
        station->show();
        QTRY_COMPARE(station->NextSerial->text(), QStringLiteral("Next serial: 7 (000007)"));

        SignalServer(*server_, "STOP");
        TWaitSeen seen;
        QTimer watcher;
        watcher.setInterval(50);
        connect(&watcher, &QTimer::timeout, [&seen, &station] {
            ++seen.Ticks;
            if (seen.TicksAtWait >= 0 ||
                !station->Result->text().startsWith(QStringLiteral("Waiting for the records")))
                return;
            seen.TicksAtWait = seen.Ticks;
            seen.TextAtWait = station->Result->text();
            seen.StopEnabled = station->ProgramButton->isEnabled();
            Click(station->ProgramButton);
        });
        watcher.start();
        Click(station->ProgramButton);
        watcher.stop();
        SignalServer(*server_, "CONT");

        QVERIFY2(seen.TicksAtWait >= 5, qPrintable(QString::number(seen.TicksAtWait)));
        QVERIFY(seen.StopEnabled);
        QVERIFY(!station->Running());
        QVERIFY2(station->Result->text().startsWith(QStringLiteral("FAIL")),
                 qPrintable(station->Result->text()));
        QVERIFY2(station->Report->toPlainText().contains(QStringLiteral(
                     "waiting for the records database: the server does not answer")),
                 qPrintable(station->Report->toPlainText()));
        QVERIFY(!QFile::exists(ProgramFolder() + QStringLiteral("zv_eeprom.hex")));
        // Read again once the server answers: number 7 was never handed out.
        QTRY_COMPARE_WITH_TIMEOUT(station->NextSerial->text(),
                                  QStringLiteral("Next serial: 7 (000007)"), 40000);
        station->close();
    }

  private:
    // The real loader, or a script in its place that runs it afterwards.
    static void PlaceLoader(const QString &script)
    {
        const QString real = ProgramFolder() + QStringLiteral("ZVSEND.real");
        const QString loader = ProgramFolder() + QStringLiteral("ZVSEND");
        if (!QFile::exists(real))
            QVERIFY(QFile::copy(BuiltLoader(), real));
        QFile::remove(loader);
        if (script.isEmpty())
            QVERIFY(QFile::copy(real, loader));
        else
            WriteBytes(loader, script.toUtf8(), TFileMode::Executable);
    }

    std::unique_ptr<TPgServer> server_;
    TWizardFixture fixture_;
    QString startDir_;
    TSerialRule rule_;
};

ZV_WINDOW_TEST_MAIN(TestUploadWaits)

#include "test_upload_waits.moc"
