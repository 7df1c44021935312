/*
 * Presses "Save..." on the upload window and compares the profile on disk byte for byte. Answers
 * for the file dialog and the message box are queued before the click that uses them, and the
 * Shown() lists then tell which dialogs opened. The tests cover a new profile saved before and
 * after an upload, a cancelled dialog, and saving over an existing file, whose unrelated content
 * has to survive.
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

// "Save..." on the upload window: the profile it writes, and what it leaves alone.
class TestUploadSaving : public TUploadWindowTest
{
    Q_OBJECT
  private slots:
    void savingWritesTheJobBeforeAndAfterAnUpload()
    {
        ChooseJob(true);
        st7_screen1->Params.ClockFilter = 1;
        // Encoded after ClockFilter is set, so the profile has to carry this job's own option
        // word. The next check makes sure the setting really moved the word off 64749.
        const QByteArray optionBytes = QByteArray::number(EncodeOptionBytes(st7_screen1->Params));
        QCOMPARE_NE(optionBytes, QByteArray("64749"));
        ShowUploadWindow();
        // The save dialog opens in the start directory even after another dialog moved away.
        QVERIFY(QDir::setCurrent(startDir_ + QStringLiteral("/my images")));
        // Typed without an extension; the file must still end up as job.zvp.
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
        // The format is exact: CR LF line ends, a fixed key order, and image paths in the file
        // system's own encoding, hence encodeName.
        QCOMPARE(savedBefore,
                 "[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=" +
                     QFile::encodeName(Image(QStringLiteral("blink.s19"))) +
                     "\r\nEEPROMFile=" + QFile::encodeName(Image(QStringLiteral("eeprom.hex"))) +
                     "\r\nOptionBytes=" + optionBytes + "\r\n");

        Click(Button(st7_screen7, "Button5"));
        // Now typed with the extension, which must not be doubled. The file exists by this time,
        // so a question comes up and needs an answer in the queue.
        TFileDialog::QueueFileName(QStringLiteral("job.zvp"));
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        Click(st7_screen7->Button1);

        // A count of one also shows that the upload in between raised no message box.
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
        // Listed after the window is shown, so whatever the setup created is in both lists and a
        // difference can come from the cancelled save alone.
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
        // The profile has DeviceName and OptionBytes with other values, and lacks both image keys,
        // so one save has to show replacing as well as adding.
        const QByteArray original = "; written by hand\r\n[Other]\r\nNote=keep me\r\n"
                                    "[Details]\r\nDeviceName=ST72F324J6\r\nComment=mine\r\n"
                                    "OptionBytes=1\r\n";
        WriteBytes(profile, original);
        ChooseJob(false);
        const QByteArray optionBytes = QByteArray::number(EncodeOptionBytes(st7_screen1->Params));
        ShowUploadWindow();

        // No keeps the file and offers the dialog again, where the user cancels.
        TFileDialog::QueueFileName(QStringLiteral("kept.zvp"));
        // One click uses all three answers: the name goes to the first dialog, No to the question,
        // and the cancel to the dialog that opens again.
        TMessageBox::QueueAnswer(QMessageBox::No);
        TFileDialog::QueueCancel();
        Click(st7_screen7->Button1);
        QCOMPARE(Contents(profile), original);

        TFileDialog::QueueFileName(QStringLiteral("kept.zvp"));
        TMessageBox::QueueAnswer(QMessageBox::Yes);
        Click(st7_screen7->Button1);
        // Shown() keeps growing through the test: entry 0 is the declined question, entry 1 the
        // accepted one.
        QCOMPARE(TMessageBox::Shown().size(), size_t(2));
        QCOMPARE(TMessageBox::Shown()[1].Text,
                 QDir::toNativeSeparators(profile) +
                     QStringLiteral(" already exists.\nDo you want to replace it?"));
        // Keys already in [Details] change where they stand: DeviceName goes from ST72F324J6 to
        // ST7FLITE39F2 ahead of the untouched Comment. Missing keys follow at the section's end.
        // EEPROMFile is written even though the job has no such image.
        QCOMPARE(Contents(profile), "; written by hand\r\n[Other]\r\nNote=keep me\r\n[Details]\r\n"
                                    "DeviceName=ST7FLITE39F2\r\nComment=mine\r\nOptionBytes=" +
                                        optionBytes + "\r\nFlashFile=" +
                                        QFile::encodeName(Image(QStringLiteral("blink.s19"))) +
                                        "\r\nEEPROMFile=\r\n");
    }
};

ZV_WINDOW_TEST_MAIN(TestUploadSaving)

#include "test_upload_saving.moc"
