// Renders every wizard window filled in with a sample job, the serial numbers dialog, the
// loader's console after a real upload through ZVSEND and waiting for the records, the About box
// and the help viewer to PNG files in the folder given (with --dark, in a dark colour scheme),
// started from a folder holding devices.ini, HELPFILE.HLP and the sample images in examples/.
#include "WizardFixture.h"

#include "job/open_record_store.h"
#include "job/records/sqlite_loader.h"
#include "platform/paths.h"
#include "wizard/Shell.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/HelpViewer.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/RadioGroup.h"
#include "wizard/controls/SpinEdit.h"
#include "wizard/windows/AboutUnit.h"
#include "wizard/windows/LoaderConsole.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/RecentJobs.h"
#include "wizard/windows/SerialDialog.h"
#include "wizard/windows/Station.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include "job/batch_upload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <thread>

namespace
{

bool Save(QWidget *window, const QString &folder, const QString &name)
{
    window->show();
    QApplication::processEvents();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "%s was never exposed\n", qPrintable(name));
    // Image summaries come from a reading thread.
    const auto reading = [window] {
        for (const QLabel *label : window->findChildren<QLabel *>())
            if (label->text() == QLatin1String("Reading..."))
                return true;
        return false;
    };
    for (int wait = 0; wait < 100 && reading(); ++wait)
        QTest::qWait(50);
    QTest::qWait(50);
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool saved = window->grab().save(file);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
    window->hide();
    return saved;
}

const char *const Device = "ST7FLITE39F2";

// The sample job, entered as a user would leave it on each window.
void FillInWindows()
{
    st7_screen1->Params.DeviceName = Device;
    auto *list = Find<QListWidget>(st7_screen2, "ListBox1");
    const QList<QListWidgetItem *> found = list->findItems(QLatin1String(Device), Qt::MatchExactly);
    if (!found.isEmpty()) {
        list->setCurrentItem(found.first());
        list->scrollToItem(found.first(), QAbstractItemView::PositionAtCenter);
    }
    const QDir examples(QDir::current().filePath(QStringLiteral("examples")));
    Find<QLineEdit>(st7_screen3, "Edit1")->setText(examples.filePath(QStringLiteral("blink.s19")));
    Find<QLineEdit>(st7_screen3, "Edit2")->setText(examples.filePath(QStringLiteral("eeprom.hex")));
    Find<QCheckBox>(st7_screen5, "CheckBox2")->setChecked(true);
    Find<QCheckBox>(st7_screen5, "CheckBox3")->setChecked(true);
    Find<TRadioGroup>(st7_screen6, "RadioGroup1")->setItemIndex(2);
    Find<TRadioGroup>(st7_screen6, "RadioGroup2")->setItemIndex(1);
    Find<TRadioGroup>(st7_screen8, "RadioGroup1")->setItemIndex(1);
    Find<TSpinEdit>(st7_screen8, "SpinEdit1")->setValue(7);
    // What "Next >" on each window would have stored, for the upload window's command.
    TParams &params = st7_screen1->Params;
    params.FlashFile =
        QFile::encodeName(examples.filePath(QStringLiteral("blink.s19"))).toStdString();
    params.EEPROMFile =
        QFile::encodeName(examples.filePath(QStringLiteral("eeprom.hex"))).toStdString();
    st7_screen5->StoreChoices(params);
    st7_screen6->StoreChoices(params);
}

// The sample job numbering its boards: the serial settings, the upload window with the
// serial the next board gets, and the console of a real upload through "Upload", which begins
// with the board's serial and its images' checksums. The upload runs the built loader from a
// scratch start folder, so that nothing is written beside the sample files.
bool SaveSerialisedUpload(const QString &folder)
{
    // The loader sits in the output folder, which is not this program's.
    const QString dist =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../dist"));
    qputenv("PATH", QFile::encodeName(dist) + ':' + qgetenv("PATH"));
    QTemporaryDir programmer;
    qputenv("ZELVANE_PROGRAMMER_DIR", QFile::encodeName(programmer.filePath("zelvane-programmer")));
    QTemporaryDir start;
    const std::string startDir = st7_screen1->StartDir;
    if (!QFile::copy(QStringLiteral("devices.ini"), start.filePath(QStringLiteral("devices.ini"))))
        return false;
    st7_screen1->StartDir = QFile::encodeName(start.path()).toStdString();

    TSerialRule serial;
    serial.Memory = TSerialRule::EEPROM;
    serial.Address = 0x1080;
    serial.Format = TSerialRule::DEC;
    serial.Size = 6;
    serial.Start = 1001;
    serial.Sequence = "board-3f9a2c";
    // Started as the dialog's "OK" starts it, so that the upload window names its next serial.
    SetSequenceRule("", serial);
    st7_screen1->Params.Serial = serial;
    bool ok = true;
    {
        TSerialDialog dialog(serial, st7_screen1->StartDir, st7_screen1->Params, "", st7_screen7);
        ok = Save(&dialog, folder, QStringLiteral("7c_serial_numbers"));
    }
    ok = Save(st7_screen7, folder, QStringLiteral("7d_next_serial")) && ok;

    st7_screen7->show();
    bool saved = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *console = st7_screen7->findChild<TLoaderConsole *>();
        if (!console || !console->OKButton->isEnabled())
            return;
        watch.stop();
        // From its first line, where the board's serial and checksums are.
        console->Output->verticalScrollBar()->setValue(0);
        QTest::qWait(50);
        const QString file = QDir(folder).filePath(QStringLiteral("7b_loader_console.png"));
        saved = console->grab().save(file);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
        console->OKButton->click();
    });
    watch.start();
    Button(st7_screen7, "Button5")->click();
    st7_screen7->hide();
    // The upload works from its start folder.
    SetCurrentDirectory(startDir);

    st7_screen1->Params.Serial.reset();
    st7_screen1->StartDir = startDir;
    return ok && saved;
}

// The console while a step on the records lasts, as a records server that stopped answering
// leaves it: the upload waits on its own thread until "Stop".
bool SaveWaitingConsole(const QString &folder)
{
    TLoaderConsole console(st7_screen7);
    bool saved = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (console.OKButton->isEnabled()) {
            console.OKButton->click();
            return;
        }
        if (saved || !console.Waiting->isVisible() || console.Text().isEmpty())
            return;
        const QString file = QDir(folder).filePath(QStringLiteral("7e_console_waiting.png"));
        saved = console.grab().save(file);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
        console.StopButton->click();
    });
    watch.start();
    console.Run(
        QStringLiteral("ZVSEND"),
        [](const TLoaderConsole::TUploadHooks &hooks) {
            hooks.RecordsSteps(true);
            hooks.Waiting("waiting for the records database: the server does not answer");
            while (!hooks.Loader.StopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            hooks.RecordsSteps(false);
            ExecuteResult stopped;
            stopped.Stopped = true;
            return stopped;
        },
        LoaderTimeoutMs);
    return saved;
}

// The serial numbers dialog while it waits on its store: another connection holds the store's
// write lock as "OK" starts a new sequence, and lets go once the wait is on screen.
bool SaveWaitingSerialDialog(const QString &folder)
{
    TSerialRule serial;
    serial.Memory = TSerialRule::EEPROM;
    serial.Address = 0x1080;
    serial.Format = TSerialRule::DEC;
    serial.Size = 6;
    serial.Start = 1001;
    const std::string store = EmbeddedStorePath("", &serial);
    sqlite3 *holder = nullptr;
    const auto close = qScopeGuard([&holder] { Sqlite().sqlite3_close(holder); });
    if (Sqlite().sqlite3_open_v2(store.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        Sqlite().sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    TSerialDialog dialog(serial, st7_screen1->StartDir, st7_screen1->Params, "", st7_screen7);
    bool saved = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (saved || !dialog.Waiting->isVisible())
            return;
        const QString file = QDir(folder).filePath(QStringLiteral("7f_serial_numbers_waiting.png"));
        saved = dialog.grab().save(file);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
        Sqlite().sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    watch.start();
    QTimer::singleShot(0, &dialog, [&dialog] { Button(&dialog, "OKButton")->click(); });
    dialog.exec();
    return saved;
}

// The production station of a released, numbered job after a board that passed, and after
// one refused because its image changed since the release, the report then open. The loader
// runs from beside this program, where the station stages the images it reads.
bool SaveStation(const QString &folder)
{
    const QString loader =
        QFile::decodeName(QByteArray::fromStdString(ProgramDirectory())) + QStringLiteral("ZVSEND");
    const QString dist =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../dist"));
    QFile::remove(loader);
    if (!QFile::copy(dist + QStringLiteral("/ZVSEND"), loader))
        return false;
    const auto removeLoader = qScopeGuard([&] { QFile::remove(loader); });
    QTemporaryDir programmer;
    qputenv("ZELVANE_PROGRAMMER_DIR", QFile::encodeName(programmer.filePath("zelvane-programmer")));
    QTemporaryDir start;
    // Each board's upload makes the start folder the working one; the samples' stays this.
    const QDir samples = QDir::current();
    const auto backHere = qScopeGuard([&] { QDir::setCurrent(samples.path()); });
    const auto copy = [&](const QString &from, const QString &to) {
        return QFile::copy(samples.filePath(from), start.filePath(to));
    };
    if (!copy(QStringLiteral("devices.ini"), QStringLiteral("devices.ini")) ||
        !copy(QStringLiteral("examples/blink.s19"), QStringLiteral("blink.s19")))
        return false;
    QFile profile(start.filePath(QStringLiteral("board 7.zvp")));
    if (!profile.open(QIODevice::WriteOnly))
        return false;
    // Named in full: image names resolve against the working folder, the samples' here.
    profile.write("[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=" +
                  QFile::encodeName(start.filePath(QStringLiteral("blink.s19"))) +
                  "\r\nEEPROMFile=\r\nOptionBytes=64749\r\n[Serial]\r\nMemory=EEPROM\r\n"
                  "Address=0x1080\r\nFormat=DEC\r\nSize=6\r\nStart=1041\r\nSequence=board-7\r\n");
    profile.close();
    const std::string startDir = QFile::encodeName(start.path()).toStdString();
    const std::string file = QFile::encodeName(profile.fileName()).toStdString();
    std::ostringstream out, err;
    if (StartSequence(file, out, err) != 0 ||
        RunRelease(file, TPortTiming(), {startDir, ProgramDirectory()}, out, err) != 0) {
        std::fprintf(stderr, "%s", err.str().c_str());
        return false;
    }
    const std::unique_ptr<TStation> station = TStation::Open(file, {startDir, ProgramDirectory()});
    if (!station)
        return false;
    station->ProgramButton->click();
    station->ProgramButton->click();
    bool ok = Save(station.get(), folder, QStringLiteral("10_station_pass"));
    // The same program rebuilt as Intel HEX under the old name: other bytes on disk.
    QFile::remove(start.filePath(QStringLiteral("blink.s19")));
    if (!copy(QStringLiteral("examples/blink.hex"), QStringLiteral("blink.s19")))
        return false;
    station->ProgramButton->click();
    ok = Save(station.get(), folder, QStringLiteral("10b_station_fail")) && ok;
    return ok;
}

// The flash image's view for the sample image and for a device it does not fit, and the
// EEPROM image's with a serial number written over its last bytes and beyond, in the palette of the
// moment and in a dark one.
bool SaveViews(const QString &folder)
{
    bool ok = true;
    for (const bool darkened : {false, true}) {
        TSerialRule serial;
        serial.Memory = TSerialRule::EEPROM;
        serial.Address = 0x101C;
        serial.Format = TSerialRule::DEC;
        serial.Size = 8;
        st7_screen1->Params.Serial = serial;
        st7_screen1->Params.DeviceName = Device;
        Button(st7_screen3, "Button9")->click();
        QWidget *eeprom = TopLevelWindow("EEPROMView");
        if (!eeprom)
            return false;
        eeprom->setPalette(darkened ? DarkPalette() : QPalette());
        ok = Save(eeprom, folder,
                  QStringLiteral("3d_eeprom_view_serial") +
                      (darkened ? QStringLiteral("_dark") : QString())) &&
             ok;
        st7_screen1->Params.Serial.reset();
        for (const char *device : {Device, "ST7FLITE09Y0"}) {
            st7_screen1->Params.DeviceName = device;
            Button(st7_screen3, "Button8")->click();
            QWidget *view = TopLevelWindow("FlashView");
            if (!view)
                return false;
            view->setPalette(darkened ? DarkPalette() : QPalette());
            const QString name = QStringLiteral("3c_flash_view") +
                                 (device == Device ? QString() : QStringLiteral("_outside")) +
                                 (darkened ? QStringLiteral("_dark") : QString());
            ok = Save(view, folder, name) && ok;
        }
    }
    st7_screen1->Params.DeviceName = Device;
    return ok;
}

} // namespace

// A sample job restored from its profile, and the recent jobs as a user's settings would hold
// them, in the scratch home the test environment gives rather than the user's.
void RestoreSampleJob(const QDir &home)
{
    const QString profile = home.filePath(QStringLiteral("jobs/blink.zvp"));
    QDir().mkpath(home.filePath(QStringLiteral("jobs")));
    QFile file(profile);
    if (file.open(QIODevice::WriteOnly))
        file.write("[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=examples/blink.s19\r\n"
                   "EEPROMFile=examples/eeprom.hex\r\nOptionBytes=64749\r\n");
    file.close();
    NoteRecentJob(home.filePath(QStringLiteral("jobs/old board.zvp")));
    RunGuarded([&] { st7_screen1->OpenProfile(profile); });
}

int main(int argc, char *argv[])
{
    OwnTestEnvironment(argc, argv, TBus::Private);
    TApplication application(argc, argv);
    const bool dark = argc == 3 && std::strcmp(argv[2], "--dark") == 0;
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: zv_screenshots <output folder> [--dark]\n");
        return 2;
    }
    if (dark)
        QApplication::setPalette(DarkPalette());
    // Nobody is there to answer a box: record it instead of waiting for a click.
    TMessageBox::SetTestMode(true);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    CreateWizardForms();
    MakeEveryWindow();
    RestoreSampleJob(QDir::home());
    FillInWindows();
    const struct {
        QWidget *window;
        const char *name;
    } windows[] = {
        {st7_screen1, "1_welcome"},         {st7_screen2, "2_device"},
        {st7_screen3, "3_image_files"},     {st7_screen5, "4_option_bytes_1"},
        {st7_screen6, "5_option_bytes_2"},  {st7_screen8, "6_port_and_timing"},
        {st7_screen7, "7_upload_and_save"}, {AboutBox, "8_about"},
    };
    std::printf("window font: %s\n", qPrintable(QFontInfo(st7_screen1->font()).family()));
    bool ok = true;
    for (const auto &entry : windows)
        ok = Save(entry.window, folder, QString::fromLatin1(entry.name)) && ok;
    ok = SaveSerialisedUpload(folder) && ok;
    ok = SaveWaitingConsole(folder) && ok;
    ok = SaveWaitingSerialDialog(folder) && ok;
    ok = SaveStation(folder) && ok;

    // A device the flash image does not fit, and read-out protection with its notice.
    st7_screen1->Params.DeviceName = "ST7FLITE09Y0";
    ok = Save(st7_screen3, folder, QStringLiteral("3b_image_outside_the_device")) && ok;
    st7_screen1->Params.DeviceName = Device;
    ok = SaveViews(folder) && ok;
    Find<QComboBox>(st7_screen5, "ComboBox1")->setCurrentIndex(1);
    ok = Save(st7_screen5, folder, QStringLiteral("4b_read_out_protection")) && ok;
    Find<QComboBox>(st7_screen5, "ComboBox1")->setCurrentIndex(0);

    RunGuarded([] { ShowHelpContents(); });
    if (THelpViewer *viewer = THelpViewer::Existing())
        ok = Save(viewer, folder, QStringLiteral("9_help")) && ok;
    else
        ok = false;

    for (const TMessageBox::TShown &box : TMessageBox::Shown())
        std::fprintf(stderr, "%s: %s\n", qPrintable(box.Title), qPrintable(box.Text));
    DestroyWizardForms();
    return ok && TMessageBox::Shown().empty() ? 0 : 1;
}
