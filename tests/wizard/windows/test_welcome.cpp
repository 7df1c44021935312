/*
 * Drives the wizard's welcome window as a user would and checks how a saved profile spreads into
 * the other windows. The helpers write a profile to a scratch directory, answer the file dialog
 * ahead of time and press the browse button; the tests then compare both the parameters held by
 * the welcome window and what the controls show. The two are checked apart because a restore fills
 * both, while later typing or walking through the windows can make them differ. Dialog and message
 * box answers have to be queued before the click that uses them, since the click returns with the
 * work done.
 */
#include "WizardFixture.h"

#include "core/option_word.h"
#include "core/params.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/RadioGroup.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

namespace
{

const QString ProfileFilter =
    QStringLiteral("Zelvane profile file (*.zvp)|*.zvp|All files (*.*)|*.*");

// Builds the profile text with CRLF line ends. The three strings are filled in by one call, so
// text in one that looks like a marker isn't replaced by the next; the number then takes the
// lowest marker left, %4.
QByteArray Profile(const QString &device, const QString &flash, const QString &eeprom,
                   int optionBytes)
{
    return QStringLiteral(
               "[Details]\r\nDeviceName=%1\r\nFlashFile=%2\r\nEEPROMFile=%3\r\nOptionBytes=%4\r\n")
        .arg(device, flash, eeprom)
        .arg(optionBytes)
        .toUtf8();
}

// Everything a profile restore shows, read from the windows' controls.
struct TShownJob {
    // Empty when no row of the device list is selected.
    QString SelectedDevice;
    QString FlashField;
    QString EepromField;
    // Zero-based index of the chosen radio button, as are Oscillator and LowVoltage; Security is a
    // combo box index.
    int PortC;
    int Security;
    bool ResetOnHalt;
    bool ClockFilter;
    bool Watchdog;
    int Oscillator;
    int LowVoltage;

    // QCOMPARE needs this operator. A field added to the struct must be added to both std::tie
    // lists, in the same place, or differences in it go unnoticed.
    bool operator==(const TShownJob &other) const
    {
        return std::tie(SelectedDevice, FlashField, EepromField, PortC, Security, ResetOnHalt,
                        ClockFilter, Watchdog, Oscillator, LowVoltage) ==
               std::tie(other.SelectedDevice, other.FlashField, other.EepromField, other.PortC,
                        other.Security, other.ResetOnHalt, other.ClockFilter, other.Watchdog,
                        other.Oscillator, other.LowVoltage);
    }
};

// Qt Test finds this overload through the namespace of its argument and prints the result when a
// QCOMPARE of two jobs fails. The caller frees the returned string, so it must come from
// QTest::toString and not from a local buffer.
char *toString(const TShownJob &job)
{
    return QTest::toString(QStringLiteral("device \"%1\", flash \"%2\", eeprom \"%3\", port C %4, "
                                          "security %5, halt %6, filter %7, watchdog %8, "
                                          "oscillator %9, LVD %10")
                               .arg(job.SelectedDevice, job.FlashField, job.EepromField)
                               .arg(job.PortC)
                               .arg(job.Security)
                               .arg(job.ResetOnHalt)
                               .arg(job.ClockFilter)
                               .arg(job.Watchdog)
                               .arg(job.Oscillator)
                               .arg(job.LowVoltage));
}

// Reads windows 2, 3, 5 and 6, so these must exist: it can't be used after
// KeepOnlyStartUpWindows() until MakeEveryWindow() has run.
TShownJob ShownJob()
{
    const QList<QListWidgetItem *> selected =
        Find<QListWidget>(st7_screen2, "ListBox1")->selectedItems();
    // The values follow the field order of TShownJob. Two swapped integers, such as the oscillator
    // and low voltage indexes, would still compile.
    return {selected.isEmpty() ? QString() : selected.first()->text(),
            Find<QLineEdit>(st7_screen3, "Edit1")->text(),
            Find<QLineEdit>(st7_screen3, "Edit2")->text(),
            Find<TRadioGroup>(st7_screen5, "RadioGroup3")->itemIndex(),
            Find<QComboBox>(st7_screen5, "ComboBox1")->currentIndex(),
            Find<QCheckBox>(st7_screen5, "CheckBox1")->isChecked(),
            Find<QCheckBox>(st7_screen5, "CheckBox2")->isChecked(),
            Find<QCheckBox>(st7_screen5, "CheckBox3")->isChecked(),
            Find<TRadioGroup>(st7_screen6, "RadioGroup1")->itemIndex(),
            Find<TRadioGroup>(st7_screen6, "RadioGroup2")->itemIndex()};
}

// Compares the option settings in their encoded form, so what counts is the word a profile would
// store. A setting that doesn't reach that word makes no difference here.
bool SameParams(const TParams &a, const TParams &b)
{
    return a.DeviceName == b.DeviceName && a.FlashFile == b.FlashFile &&
           a.EEPROMFile == b.EEPROMFile && EncodeOptionBytes(a) == EncodeOptionBytes(b);
}

// Restores fileName through "Browse...", answering an error box when one is expected.
void Restore(const QString &fileName, bool refused = false)
{
    // The answers are queued first because the dialog, and after it any error box, run inside the
    // click.
    TFileDialog::QueueFileName(fileName);
    if (refused)
        TMessageBox::QueueAnswer(QMessageBox::Ok);
    Click(Find<QPushButton>(st7_screen1, "Button5"));
}

} // namespace

// Each test starts from a freshly started wizard and shares nothing with the others but the
// fixture object and the directory set up by init().
class TestWelcomeWindow : public QObject
{
    Q_OBJECT
  private slots:
    // Qt Test calls this before every test function and again before every data row, so files
    // written by one row are not counted on by the next.
    void init()
    {
        // Start() comes first, as the start directory is asked of the running fixture.
        fixture_.Start();
        dir_ = QDir(fixture_.StartDir());
        // Images that fit every device of the sample catalogue, so that no summary asks.
        WriteBytes(dir_.filePath("blink.s19"), "S00600004844521B\r\nS105E000AABBB5\r\n");
        // The last byte of the data record is its checksum: 02+10+00+00+11+22 is 45 hex, and BB
        // brings the sum to 100 hex, whose low byte is zero. Changing a data byte means
        // recomputing it.
        WriteBytes(dir_.filePath("eeprom.hex"), ":021000001122BB\r\n:00000001FF\r\n");
    }
    // Runs after a failed test as well, so a failure doesn't leave its windows open for the next
    // one.
    void cleanup() { fixture_.Stop(); }

    void controlsSitInTheColumn()
    {
        const struct {
            const char *name;
            QString text;
            QRect geometry;
        } labels[] = {
            {"Label1",
             "This wizard will help guide you quickly through configuring the Morvell Zelvane "
             "Programmer.",
             {168, 8, 265, 40}},
            {"Label2",
             "When you are ready to proceed press the next button below.",
             {168, 48, 265, 32}},
            {"Label3",
             "You can also restore previously saved setting by clicking on the Browse button and "
             "selecting the file that you require.",
             {168, 88, 185, 72}},
        };
        // A failing check leaves the whole test at once, so labels after the first wrong one are
        // not reported.
        for (const auto &label : labels) {
            QLabel *control = Find<QLabel>(st7_screen1, label.name);
            QCOMPARE(control->text(), label.text);
            QCOMPARE(control->geometry(), label.geometry);
            QVERIFY(control->wordWrap());
        }
        // The button shares the top edge of Label3, 88, and stands to its right: the label is 185
        // wide from 168 and so ends before 353, while the button begins at 360.
        QCOMPARE(Find<QPushButton>(st7_screen1, "Button5")->geometry(), QRect(360, 88, 75, 25));
        QCOMPARE(Find<QPushButton>(st7_screen1, "Button5")->text(), QStringLiteral("Browse..."));
        QCOMPARE(st7_screen1->ProLabel1, nullptr);
    }

    // The image and upload windows are made when first used, here after the profile dialog
    // moved the working directory; they show the restored job, and their dialogs still open in
    // the start directory.
    void windowsMadeLaterOpenTheirDialogsInTheStartDirectory()
    {
        // Has to precede the restore, so that the job is loaded while the later windows don't
        // exist yet.
        fixture_.KeepOnlyStartUpWindows();
        QDir().mkpath(dir_.filePath("profiles"));
        WriteBytes(dir_.filePath("profiles/job.zvp"),
                   Profile("st7flite39f2", dir_.filePath("blink.s19"), QString(), 64749));
        Restore(QStringLiteral("profiles/job.zvp"));
        // Proves that the dialog really moved the working directory. Without this the folder
        // checks below would pass even if the dialogs opened in the current directory.
        QCOMPARE(QDir::currentPath(), dir_.filePath("profiles"));
        // The restore itself must not create the image window; it gets the job's values when it is
        // made.
        QCOMPARE(st7_screen3, nullptr);
        MakeEveryWindow();
        QCOMPARE(Find<QLineEdit>(st7_screen3, "Edit1")->text(), dir_.filePath("blink.s19"));

        TFileDialog::QueueCancel();
        Click(Find<QPushButton>(st7_screen3, "Button5"));
        QCOMPARE(TFileDialog::Shown().back().FirstFolder, fixture_.StartDir());
        TFileDialog::QueueCancel();
        Click(Find<QPushButton>(st7_screen7, "Button1"));
        // The upload window's dialog is a save dialog, which also shows that back() is this one
        // and not the image dialog before it.
        QVERIFY(TFileDialog::Shown().back().Save);
        QCOMPARE(TFileDialog::Shown().back().FirstFolder, fixture_.StartDir());
    }

    void profileIsRestoredIntoEveryWindowWhileTheWelcomeWindowStaysInFront()
    {
        TParams saved;
        // Lower case on purpose: the device list spells the name in capitals, and the restore has
        // to match them regardless.
        saved.DeviceName = "st7flite39f2";
        // The parameters hold paths as encoded bytes in a std::string, while the controls hold
        // QString, so the expected path is converted the way Qt encodes file names.
        saved.FlashFile = QFile::encodeName(dir_.filePath("blink.s19")).toStdString();
        saved.EEPROMFile = QFile::encodeName(dir_.filePath("eeprom.hex")).toStdString();
        saved.PortCInterrupt = 1;
        saved.ReadOutProtection = 1;
        saved.ClockFilter = 1;
        saved.Oscillator = 5;
        saved.LowVoltageDetect = 2;
        saved.ResetOnHalt = 1;
        saved.HardwareWatchdog = 0;
        // Kept as a number, because it is written to the profile here and compared again after the
        // walk through the windows.
        const int word = EncodeOptionBytes(saved);
        QDir().mkpath(dir_.filePath("profiles"));
        WriteBytes(
            dir_.filePath("profiles/job.zvp"),
            Profile("st7flite39f2", dir_.filePath("blink.s19"), dir_.filePath("eeprom.hex"), word));

        Restore(QStringLiteral("profiles/job.zvp"));

        QCOMPARE(TFileDialog::Shown().size(), size_t(1));
        QCOMPARE(TFileDialog::Shown().front().FirstFolder, fixture_.StartDir());
        QCOMPARE(TFileDialog::Shown().front().Filter, ProfileFilter);
        QVERIFY(TMessageBox::Shown().empty());
        // Until the user walks on, the parameters keep the profile's own lower case spelling; only
        // the list row shows capitals.
        QVERIFY(SameParams(st7_screen1->Params, saved));
        // Each setting chosen above reappears as a control state, for example Oscillator 5 as
        // radio index 5 and HardwareWatchdog 0 as an unchecked box.
        const TShownJob expected{"ST7FLITE39F2",
                                 dir_.filePath("blink.s19"),
                                 dir_.filePath("eeprom.hex"),
                                 1,
                                 1,
                                 true,
                                 true,
                                 false,
                                 5,
                                 2};
        QCOMPARE(ShownJob(), expected);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen1});

        // The next dialog still opens in the start directory, which the dialog did not move.
        TFileDialog::QueueCancel();
        Click(Find<QPushButton>(st7_screen1, "Button5"));
        QCOMPARE(TFileDialog::Shown().back().FirstFolder, fixture_.StartDir());
        QCOMPARE(QString::fromStdString(st7_screen1->StartDir), fixture_.StartDir());

        // Walking on stores the restored choices, the EEPROM image too: the device is the one
        // it was saved for, whichever way the profile spells it.
        for (TWizardForm *form :
             {static_cast<TWizardForm *>(st7_screen1), static_cast<TWizardForm *>(st7_screen2),
              static_cast<TWizardForm *>(st7_screen3), static_cast<TWizardForm *>(st7_screen5),
              static_cast<TWizardForm *>(st7_screen6)})
            Click(form->Button2);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen8});
        QVERIFY(TMessageBox::Shown().empty());
        const TParams &walked = st7_screen1->Params;
        // Leaving the device window stored the text of the selected row, so the spelling is now
        // the list's and no longer the profile's.
        QCOMPARE(walked.DeviceName, std::string("ST7FLITE39F2"));
        QCOMPARE(walked.FlashFile, saved.FlashFile);
        QCOMPARE(walked.EEPROMFile, saved.EEPROMFile);
        QCOMPARE(int(EncodeOptionBytes(walked)), word);
    }

    // Opened profiles come first in the recent list, kept in the scratch configuration; a
    // missing one is marked; Enter on the list opens the chosen job.
    void recentJobsAreOfferedAndOpenWithTheKeyboard()
    {
        // Opened in this order, b.zvp is the newer one and must come out on top.
        for (const char *name : {"a.zvp", "b.zvp"}) {
            WriteBytes(dir_.filePath(name),
                       Profile("ST7FLITE39F2", dir_.filePath("blink.s19"), QString(), 64749));
            Restore(QLatin1String(name));
        }
        auto *loaded = Find<QLabel>(st7_screen1, "Label4");
        QCOMPARE(loaded->text(), QStringLiteral("Loaded profile: b.zvp"));
        QVERIFY(QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") +
                              QStringLiteral("/zelvane/zelvane.conf")));
        QVERIFY(QFile::remove(dir_.filePath("a.zvp")));
        // The file was deleted behind the wizard's back, so the window is shown anew before its
        // list is expected to carry the missing mark.
        st7_screen1->hide();
        st7_screen1->show();

        auto *recent = Find<QListWidget>(st7_screen1, "ListBox1");
        QVERIFY(recent->isVisible());
        // Just a lower bound, since the test depends on the two newest entries and not on the
        // length of the list.
        QVERIFY(recent->count() >= 2);
        QCOMPARE(recent->item(0)->text(), dir_.filePath("b.zvp"));
        QCOMPARE(recent->item(1)->text(), QStringLiteral("(missing) ") + dir_.filePath("a.zvp"));

        // Uses another device than a.zvp and b.zvp, so that reopening b.zvp below visibly changes
        // the parameters back.
        WriteBytes(dir_.filePath("c.zvp"),
                   Profile("ST72F324J6", dir_.filePath("blink.s19"), QString(), 64749));
        Restore(QStringLiteral("c.zvp"));
        QCOMPARE(recent->item(0)->text(), dir_.filePath("c.zvp"));
        recent->setFocus(Qt::TabFocusReason);
        // With c.zvp now in row 0, b.zvp has moved down to row 1.
        recent->setCurrentRow(1);
        QTest::keyClick(recent, Qt::Key_Return);
        QCOMPARE(loaded->text(), QStringLiteral("Loaded profile: b.zvp"));
        QCOMPARE(st7_screen1->Params.DeviceName, std::string("ST7FLITE39F2"));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen1});
    }

    // A profile dropped on any window opens as "Browse..." does and brings the welcome window;
    // an image dropped on an image field fills that field.
    void droppedFilesOpenOrFill()
    {
        WriteBytes(dir_.filePath("job.zvp"),
                   Profile("ST7FLITE39F2", dir_.filePath("blink.s19"), QString(), 64749));
        // Plays a drag in two steps. A target that turns down the enter event gets no drop, as
        // with a real drag, and the result is false. The events only point to the mime data, which
        // therefore has to outlive both.
        const auto drop = [](QWidget *target, const QString &file) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(4, 4), Qt::CopyAction, &data, Qt::LeftButton,
                               Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
            return dropped.isAccepted();
        };

        // The welcome window is hidden first, so that finding it as the single visible window
        // proves the drop brought it forward.
        st7_screen8->show();
        st7_screen1->hide();
        // An image is turned down by a window as such; it needs an image field to land on.
        QVERIFY(!drop(st7_screen8, dir_.filePath("blink.s19")));
        QVERIFY(drop(st7_screen8, dir_.filePath("job.zvp")));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen1});
        QCOMPARE(st7_screen1->Params.FlashFile,
                 QFile::encodeName(dir_.filePath("blink.s19")).toStdString());

        st7_screen3->show();
        st7_screen1->hide();
        auto *eeprom = Find<QLineEdit>(st7_screen3, "Edit2");
        // A disabled field would take no drop, so this rules out a misleading failure on the next
        // line.
        QVERIFY(eeprom->isEnabled());
        QVERIFY(drop(eeprom, dir_.filePath("eeprom.hex")));
        QCOMPARE(eeprom->text(), dir_.filePath("eeprom.hex"));
        // The flash field takes the .hex file too. This also replaces the restored path, so the
        // profile drop below has something to change back.
        QVERIFY(drop(Find<QLineEdit>(st7_screen3, "Edit1"), dir_.filePath("eeprom.hex")));
        QCOMPARE(Find<QLineEdit>(st7_screen3, "Edit1")->text(), dir_.filePath("eeprom.hex"));
        // Over an image field a profile is still opened as a profile and its path isn't put into
        // the field: Edit1 returns to blink.s19.
        QVERIFY(drop(eeprom, dir_.filePath("job.zvp")));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen1});
        QCOMPARE(Find<QLineEdit>(st7_screen3, "Edit1")->text(), dir_.filePath("blink.s19"));
        QVERIFY(TMessageBox::Shown().empty());
    }

    void profileWithMissingKeysLoadsAsError()
    {
        // The section name is in lower case, unlike in Profile(), and must be recognised all the
        // same; otherwise the file would be refused with a message box.
        WriteBytes(dir_.filePath("empty.zvp"), "[details]\r\n");
        Restore(QStringLiteral("empty.zvp"));

        QVERIFY(TMessageBox::Shown().empty());
        TParams expected;
        // A missing text key reads as the word ERROR, and a missing option word as -1, which is
        // decoded like any other value.
        expected.DeviceName = expected.FlashFile = expected.EEPROMFile = "ERROR";
        DecodeOptionBytes(-1, expected);
        QVERIFY(SameParams(st7_screen1->Params, expected));
        // No row of the device list is called ERROR, so none is selected, although the file fields
        // show the word as it is.
        QCOMPARE(ShownJob().SelectedDevice, QString());
        QCOMPARE(ShownJob().FlashField, QStringLiteral("ERROR"));
        QCOMPARE(ShownJob().EepromField, QStringLiteral("ERROR"));

        Click(st7_screen1->Button2);
        // Queued between the two clicks because the refusal comes from the device window, whose
        // next button then leaves the user where they were.
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(st7_screen2->Button2);
        QCOMPARE(TMessageBox::Shown().back().Text, QStringLiteral("You must select a device."));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen2});
    }

    void fileThatIsNoProfileIsRefusedAndChangesNothing_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content"); // null: a folder, which can't be read
        QTest::addColumn<QString>("message");    // %1: the file's path
        const QString noProfile = QStringLiteral("\"%1\" is not a Zelvane profile file.");
        QTest::newRow("no Details section")
            << "other.zvp" << QByteArray("[Settings]\r\nDeviceName=ST72F324J6\r\n") << noProfile;
        // QByteArray("") is empty but not null, so this row writes a real file of no bytes; the
        // default-constructed QByteArray() of the next row is null and makes a folder.
        QTest::newRow("empty file") << "empty.zvp" << QByteArray("") << noProfile;
        // Opening a folder for reading fails with EISDIR, and the system's own wording for that
        // error ends the message.
        QTest::newRow("unreadable")
            << "folder.zvp" << QByteArray()
            << QStringLiteral("Cannot open file \"%1\". ") + SystemError(EISDIR);
    }
    void fileThatIsNoProfileIsRefusedAndChangesNothing()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // A valid job is loaded first, so that "changes nothing" is tested against real values and
        // not against an untouched wizard.
        WriteBytes(dir_.filePath("job.zvp"),
                   Profile("ST72F324K4", dir_.filePath("blink.s19"), "", 64749 & ~0x0100));
        Restore(QStringLiteral("job.zvp"));
        // A copy, since the refused restore works on the same Params object.
        const TParams before = st7_screen1->Params;
        const TShownJob shown = ShownJob();
        QCOMPARE(shown.SelectedDevice, QStringLiteral("ST72F324K4"));

        if (content.isNull())
            QVERIFY(dir_.mkdir(fileName));
        else
            WriteBytes(dir_.filePath(fileName), content);
        Restore(fileName, true);

        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        const TMessageBox::TShown &box = TMessageBox::Shown().front();
        QCOMPARE(box.Title, QStringLiteral("Error"));
        QCOMPARE(box.Icon, QMessageBox::Critical);
        // The profile was named by a relative name, yet the message must give its full path in the
        // start directory.
        QCOMPARE(box.Text, message.arg(dir_.filePath(fileName)));
        QVERIFY(SameParams(st7_screen1->Params, before));
        QCOMPARE(ShownJob(), shown);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen1});
    }

    void cancelledDialogChangesNothingAndReadsNothing()
    {
        const TShownJob initial = ShownJob();
        TFileDialog::QueueCancel();
        Click(Find<QPushButton>(st7_screen1, "Button5"));
        // Nothing has been loaded yet, so the parameters must still equal a default-constructed
        // set.
        QVERIFY(SameParams(st7_screen1->Params, TParams()));
        QCOMPARE(ShownJob(), initial);

        WriteBytes(dir_.filePath("job.zvp"),
                   Profile("ST72F324J6", dir_.filePath("blink.s19"), "", 64749));
        Restore(QStringLiteral("job.zvp"));
        const TParams loaded = st7_screen1->Params;
        // Makes the field differ from the loaded parameters. If cancelling refreshed the windows,
        // the typed text would be lost.
        Find<QLineEdit>(st7_screen3, "Edit1")->setText(QStringLiteral("typed.s19"));
        // The file just loaded now holds another device and image. Should a cancelled dialog read
        // the previous file again, the checks below would see ST7FLITE39F2 or other.s19.
        WriteBytes(dir_.filePath("job.zvp"), Profile("ST7FLITE39F2", "other.s19", "", 0));

        TFileDialog::QueueCancel();
        Click(Find<QPushButton>(st7_screen1, "Button5"));
        QVERIFY(SameParams(st7_screen1->Params, loaded));
        QCOMPARE(ShownJob().SelectedDevice, QStringLiteral("ST72F324J6"));
        QCOMPARE(ShownJob().FlashField, QStringLiteral("typed.s19"));
        QVERIFY(TMessageBox::Shown().empty());
    }

    void ninthCharacterOverridesARestoredPortCChoice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("savedPortC");
        QTest::addColumn<int>("shownPortC");
        QTest::addColumn<bool>("selectable");
        // Counting from one, the ninth character of ST72F324J6 is J. The three forcing rows save
        // the opposite of the forced value, so a restored choice that slipped through would show.
        QTest::newRow("J forces INT0") << "ST72F324J6" << 1 << 0 << false;
        QTest::newRow("K forces INT1") << "ST72F324K4" << 0 << 1 << false;
        QTest::newRow("N forces INT1") << "ST72F334N4" << 0 << 1 << false;
        // The ninth character is R here, so the saved 1 survives and the group stays enabled.
        QTest::newRow("other letter keeps it") << "ST72F321R9" << 1 << 1 << true;
    }
    void ninthCharacterOverridesARestoredPortCChoice()
    {
        QFETCH(QString, device);
        QFETCH(int, savedPortC);
        QFETCH(int, shownPortC);
        QFETCH(bool, selectable);
        TParams saved;
        // The other settings keep their defaults; the encoded word differs between rows by this
        // choice alone.
        saved.PortCInterrupt = savedPortC;
        WriteBytes(dir_.filePath("job.zvp"),
                   Profile(device, dir_.filePath("blink.s19"), "", EncodeOptionBytes(saved)));
        Restore(QStringLiteral("job.zvp"));
        // Right after the restore the saved choice is still shown, even where the device forbids
        // it. The override comes on the way to the option window.
        QCOMPARE(ShownJob().PortC, savedPortC);

        Click(st7_screen1->Button2);
        Click(st7_screen2->Button2);
        Click(st7_screen3->Button2);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen5});
        auto *portC = Find<TRadioGroup>(st7_screen5, "RadioGroup3");
        QCOMPARE(portC->itemIndex(), shownPortC);
        QCOMPARE(portC->isEnabled(), selectable);
        Click(st7_screen5->Button2);
        // Leaving the window stores the forced value, so it replaces the one read from the
        // profile.
        QCOMPARE(int(st7_screen1->Params.PortCInterrupt), shownPortC);
        QVERIFY(TMessageBox::Shown().empty());
    }

  private:
    TWizardFixture fixture_;
    // Set again by init() for each run, because it must name the start directory of the current
    // fixture run.
    QDir dir_;
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included at the end, after the class.
ZV_WINDOW_TEST_MAIN(TestWelcomeWindow)
#include "test_welcome.moc"
