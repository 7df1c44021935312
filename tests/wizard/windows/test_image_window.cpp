/*
 * Exercises the image file window: its layout and tab order, the checks behind "Next >", the
 * browse dialogs and the summaries that describe an image against the chosen device. Tests mostly
 * put the window up with ShowForDevice, since the device decides which controls are enabled and
 * what an image is measured against. They fill the fields by typing or through a dialog answer,
 * then look at the summary, the stored parameters, the boxes shown and the visible window. Answers
 * for boxes and dialogs must be queued before the click that opens them. One test swaps the
 * window's shared reading function for its duration.
 */
#include "WizardFixture.h"

#include "wizard/controls/FileDialog.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace
{

QLineEdit *Edit1()
{
    return Find<QLineEdit>(st7_screen3, "Edit1");
}
QLineEdit *Edit2()
{
    return Find<QLineEdit>(st7_screen3, "Edit2");
}
QLabel *Label4()
{
    return Find<QLabel>(st7_screen3, "Label4");
}
QPushButton *Button5()
{
    return Find<QPushButton>(st7_screen3, "Button5");
}
QPushButton *Button6()
{
    return Find<QPushButton>(st7_screen3, "Button6");
}
QLabel *FlashSummary()
{
    return Find<QLabel>(st7_screen3, "Label5");
}
QLabel *EEPROMSummary()
{
    return Find<QLabel>(st7_screen3, "Label6");
}

// Whether the summary is longer than its place, after checking that its whole text can be
// read there: cut nowhere, and scrolled to its end from the keyboard when it is longer.
void CheckScrollsToItsEnd(QLabel *label, bool &longer)
{
    // A QScrollArea puts its widget inside its viewport, so the area is two parents up from the
    // label.
    auto *area = qobject_cast<QScrollArea *>(label->parentWidget()->parentWidget());
    QVERIFY(area);
    // The label gets its full height only after a layout pass, so this waits until the wrapped
    // text has room at its width; measured earlier, a long text could pass for a short one.
    QTRY_VERIFY_WITH_TIMEOUT(label->height() >= label->heightForWidth(label->width()), 2000);
    longer = label->height() > area->viewport()->height();
    QScrollBar *bar = area->verticalScrollBar();
    QCOMPARE_EQ(bar->maximum() > 0, longer);
    // The area can take the keyboard focus just while there is something to scroll, so a short
    // summary adds no stop to the tab order.
    QCOMPARE_EQ(area->focusPolicy(), longer ? Qt::StrongFocus : Qt::NoFocus);
    // Page Down goes straight to the area, and five pages have to reach the end. A text that fits
    // skips the loop, and value and maximum are then both 0.
    for (int page = 0; longer && page < 5; ++page)
        QTest::keyClick(area, Qt::Key_PageDown);
    QCOMPARE_EQ(bar->value(), bar->maximum());
}

bool ShownAsWarning(QLabel *label)
{
    // A colour set by a style reaches the palette when the widget is polished, which may not have
    // happened before it is first shown.
    label->ensurePolished();
    return label->palette().color(QPalette::WindowText) !=
           st7_screen3->palette().color(QPalette::WindowText);
}

// Types the path into the field and leaves it with Tab, as a user does.
void TypeAndLeave(QLineEdit *field, const QString &text)
{
    // Only the active window's field takes the focus, and leaving the field is what makes the
    // window look at the path. A failed check returns from this helper alone, not from the test
    // that called it.
    QApplication::setActiveWindow(st7_screen3);
    QVERIFY(QTest::qWaitForWindowActive(st7_screen3));
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(!field->hasFocus());
}

// Counts the times a widget is painted.
class TPaintCounter : public QObject
{
  public:
    // Qt takes an event filter off when the filter object is destroyed, so a counter on the stack
    // may go before the widget it watches.
    explicit TPaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int Count = 0;

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Count;
        return false;
    }
};

const QString ImageFilter = QStringLiteral(
    "Motorola S format (*.s19)|*.s19|Intel Hex file (*.hex)|*.hex|All files (*.*)|*.*");

void Type(QLineEdit *field, const QString &text)
{
    field->clear();
    QTest::keyClicks(field, text);
}

// Shows the image file window as the device window's "Next >" leaves it for this device.
void ShowForDevice(const std::string &device)
{
    st7_screen1->Params.DeviceName = device;
    // Hidden first so that show() has an effect even when the window is already up: the window
    // takes over the device name when it is shown. The welcome window goes last, which leaves one
    // visible window for the later comparisons.
    st7_screen3->hide();
    st7_screen3->show();
    st7_screen1->hide();
}

// Gives the texts of the boxes in the order they were shown. A box that isn't a critical Error box
// with just an OK button adds an extra entry, so a comparison with the expected texts fails and
// names the odd box by its title.
QStringList BoxTexts()
{
    QStringList texts;
    for (const TMessageBox::TShown &box : TMessageBox::Shown()) {
        if (box.Title != QStringLiteral("Error") || box.Icon != QMessageBox::Critical ||
            box.Buttons != QMessageBox::StandardButtons(QMessageBox::Ok))
            texts << QStringLiteral("not an error box: ") + box.Title;
        texts << box.Text;
    }
    return texts;
}

} // namespace

class TestImageFileWindow : public QObject
{
    Q_OBJECT
  private slots:
    void init() { fixture_.Start(); }
    void cleanup() { fixture_.Stop(); }

    void controlsSitInTheColumnNamedByTheirLabelsInTabOrder()
    {
        QCOMPARE(Find<QLabel>(st7_screen3, "Label1")->text(),
                 QStringLiteral("Use the browse buttons to select the files that you want to load "
                                "into the zelvane."));
        QCOMPARE(Find<QLabel>(st7_screen3, "Label3")->text(), QStringLiteral("* Required"));
        QVERIFY(ShownAsWarning(Find<QLabel>(st7_screen3, "Label3")));
        QCOMPARE(Edit1()->geometry(), QRect(168, 64, 265, 21));
        QCOMPARE(Edit2()->geometry(), QRect(168, 160, 265, 21));
        QCOMPARE(Button5()->geometry(), QRect(360, 96, 75, 25));
        QCOMPARE(Button6()->geometry(), QRect(360, 192, 75, 25));
        QCOMPARE(Button5()->text(), QStringLiteral("Browse..."));
        QCOMPARE(Button6()->text(), QStringLiteral("Browse..."));
        // No device has been chosen yet, so the EEPROM controls are off.
        QVERIFY(!Button6()->isEnabled());

        QCOMPARE(QAccessible::queryAccessibleInterface(Edit1())->text(QAccessible::Name),
                 QStringLiteral("Flash Filename:"));
        QCOMPARE(QAccessible::queryAccessibleInterface(Edit2())->text(QAccessible::Name),
                 QStringLiteral("EEPROM Filename:"));
        // A screen reader says what the summary shows, then what it is.
        QCOMPARE(
            QAccessible::queryAccessibleInterface(FlashSummary())->text(QAccessible::Description),
            QStringLiteral("Flash image summary"));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(EEPROMSummary())->text(QAccessible::Description),
            QStringLiteral("EEPROM image summary"));

        QList<QWidget *> order;
        // The focus chain is a ring, so with too few stops the walk comes round to Edit1 again and
        // the comparison fails instead of the loop running on. The focus policy doesn't depend on
        // being enabled, so the EEPROM controls count although they are off here. The summaries
        // are still empty, so their scroll areas take no focus and stay out of the list.
        for (QWidget *widget = Edit1(); order.size() < 7; widget = widget->nextInFocusChain()) {
            if (widget->focusPolicy() & Qt::TabFocus)
                order << widget;
        }
        QCOMPARE(order, (QList<QWidget *>{Edit1(), Button5(), Button(st7_screen3, "Button8"),
                                          Edit2(), Button6(), Button(st7_screen3, "Button9"),
                                          st7_screen3->Button4}));
    }

    void eepromControlsFollowTheDeviceOnEveryShow()
    {
        // The answers switch between on and off, so a show has to undo what an earlier one set. A
        // name in lower case is still found, and an unknown or empty one counts as having no
        // EEPROM.
        const struct {
            std::string device;
            bool eeprom;
        } devices[] = {{"ST7FLITE39F2", true},
                       {"ST72F324J6", false},
                       {"st7flite09y0", true},
                       {"ERROR", false},
                       {"", false}};
        for (const auto &device : devices) {
            ShowForDevice(device.device);
            QCOMPARE(Label4()->isEnabled(), device.eeprom);
            QCOMPARE(Edit2()->isEnabled(), device.eeprom);
            QCOMPARE(Button6()->isEnabled(), device.eeprom);
            QCOMPARE(Button(st7_screen3, "Button9")->isEnabled(), device.eeprom);
            QCOMPARE(st7_screen3->ProLabel1->text(), QString::fromStdString(device.device));
        }
    }

    void nextChecksTheFilesInOrderAndStoresShortForms_data()
    {
        QTest::addColumn<QByteArray>("flash"); // null: no such file
        QTest::addColumn<QString>("flashField");
        QTest::addColumn<QString>("eepromField");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("flashStored");

        // Images that fit the device: the summary then finds nothing to ask about.
        const QByteArray srecord("S00600004844521B\r\nS105E000AABBB5\r\n");
        const QStringList none;
        QTest::newRow("empty flash field")
            << srecord << ""
            << "" << QStringList{"You must select a valid flash file."} << false;
        QTest::newRow("S-record") << srecord << "blink.s19"
                                  << "" << none << true;
        QTest::newRow("Intel HEX")
            << QByteArray(":02E00000AABBB9\r\n:00000001FF\r\n") << "blink.hex"
            << "" << none << true;
        // Past the first byte the summary finds the fault and asks; Yes goes on.
        QTest::newRow("first byte only")
            << QByteArray("Some text") << "notes.txt"
            << ""
            << QStringList{"Flash image: line 1: not an S-record line\n\nDo you want to go on "
                           "anyway?"}
            << true;
        // This row and the next three fail on the first byte: it is a small s, the byte 0xEF, a
        // carriage return or not there at all. The text file in the row above gets past that check
        // because it begins with a capital S.
        QTest::newRow("lower-case s") << QByteArray("s00600004844521B\r\n") << "blink.s19"
                                      << "" << QStringList{"Not a valid Hex file."} << false;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF:00000001FF\r\n") << "blink.hex"
                                         << "" << QStringList{"Not a valid Hex file."} << false;
        QTest::newRow("blank first line") << QByteArray("\r\n:00000001FF\r\n") << "blink.hex"
                                          << "" << QStringList{"Not a valid Hex file."} << false;
        QTest::newRow("empty file") << QByteArray("") << "blink.hex"
                                    << "" << QStringList{"Not a valid Hex file."} << false;
        // A null array means that no file is written; the row above has an empty array, which
        // makes a file of no bytes.
        QTest::newRow("missing flash file") << QByteArray() << "gone.hex"
                                            << "" << QStringList{"File not found"} << false;
        // The flash path is stored before the EEPROM file is looked for, so it has changed
        // although the window stays; the EEPROM path keeps its earlier value.
        QTest::newRow("missing eeprom file")
            << srecord << "blink.s19"
            << "gone.hex" << QStringList{"File does not exist."} << true;
        QTest::newRow("eeprom file") << srecord << "blink.s19"
                                     << "eeprom.hex" << none << true;
        // The flash path goes into the folder, out and in again; it is stored as the start
        // directory followed by Long Folder Name/my blink.s19.
        QTest::newRow("long names with spaces")
            << srecord << "Long Folder Name/../Long Folder Name/my blink.s19"
            << "Long Folder Name/my eeprom.hex" << none << true;
    }
    void nextChecksTheFilesInOrderAndStoresShortForms()
    {
        QFETCH(QByteArray, flash);
        QFETCH(QString, flashField);
        QFETCH(QString, eepromField);
        QFETCH(QStringList, boxes);
        QFETCH(bool, flashStored);

        const QDir startDir(fixture_.StartDir());
        if (!flash.isNull() && !flashField.isEmpty())
            WriteBytes(startDir.filePath(flashField), flash);
        // Names that begin with gone stand for missing files, so nothing is written for them.
        // Others get two bytes at 0x1000, which is the start of this device's EEPROM.
        if (!eepromField.isEmpty() && !eepromField.startsWith(QLatin1String("gone")))
            WriteBytes(startDir.filePath(eepromField), ":021000001122BB\r\n:00000001FF\r\n");

        ShowForDevice("ST7FLITE39F2");
        st7_screen1->Params.FlashFile = "before.s19";
        st7_screen1->Params.EEPROMFile = "before.hex";
        Type(Edit1(), flashField);
        Type(Edit2(), eepromField);
        // A text that begins with "Flash image: " is a question, which gets Yes and lets the
        // window go on; other boxes are errors, which get OK and keep it. One answer is queued for
        // each expected box.
        const bool asked = boxes.size() == 1 && boxes.front().startsWith("Flash image: ");
        for (int i = 0; i < boxes.size(); ++i)
            TMessageBox::QueueAnswer(asked ? QMessageBox::Yes : QMessageBox::Ok);
        Click(st7_screen3->Button2);

        if (asked) {
            QCOMPARE(TMessageBox::Shown().size(), size_t(1));
            QCOMPARE(TMessageBox::Shown().front().Title, QStringLiteral("Confirm"));
            QCOMPARE(TMessageBox::Shown().front().Text, boxes.front());
            boxes.clear();
        } else {
            QCOMPARE(BoxTexts(), boxes);
        }
        QCOMPARE(VisibleWizardWindows(),
                 QList<TWizardForm *>{boxes.isEmpty() ? static_cast<TWizardForm *>(st7_screen5)
                                                      : st7_screen3});
        // The stored form is the absolute path from the start directory with . and .. resolved, in
        // the file system's encoding, while the field keeps what was typed.
        const std::string flashShort =
            QFile::encodeName(QDir::cleanPath(startDir.absoluteFilePath(flashField))).toStdString();
        QCOMPARE(st7_screen1->Params.FlashFile,
                 flashStored ? flashShort : std::string("before.s19"));
        if (!boxes.isEmpty()) {
            QCOMPARE(st7_screen1->Params.EEPROMFile, std::string("before.hex"));
        } else {
            const std::string eepromShort =
                eepromField.isEmpty()
                    ? std::string()
                    : QFile::encodeName(QDir::cleanPath(startDir.absoluteFilePath(eepromField)))
                          .toStdString();
            QCOMPARE(st7_screen1->Params.EEPROMFile, eepromShort);
        }
        QCOMPARE(Edit1()->text(), flashField);
    }

    void browseFillsTheFieldAndCancelLeavesItAsItWas()
    {
        const QDir startDir(fixture_.StartDir());
        WriteBytes(startDir.filePath("images/blink.s19"), "S0\r\n");
        WriteBytes(startDir.filePath("images/eeprom.hex"), ":0\r\n");
        ShowForDevice("ST7FLITE39F2");

        TFileDialog::QueueFileName(QStringLiteral("images/blink.s19"));
        Click(Button5());
        QCOMPARE(Edit1()->text(), startDir.filePath("images/blink.s19"));
        TFileDialog::QueueFileName(startDir.filePath("images/eeprom.hex"));
        Click(Button6());
        QCOMPARE(Edit2()->text(), startDir.filePath("images/eeprom.hex"));

        Type(Edit1(), QStringLiteral("typed.s19"));
        TFileDialog::QueueCancel();
        Click(Button5());
        QCOMPARE(Edit1()->text(), QStringLiteral("typed.s19"));
        TFileDialog::QueueCancel();
        Click(Button6());
        QCOMPARE(Edit2()->text(), startDir.filePath("images/eeprom.hex"));

        // The flash dialog opens in the start directory even after a dialog moved the
        // working directory; the EEPROM dialog has no first folder of its own.
        const std::vector<TFileDialog::TShown> &shown = TFileDialog::Shown();
        QCOMPARE(shown.size(), size_t(4));
        for (const TFileDialog::TShown &dialog : shown) {
            QVERIFY(!dialog.Save);
            QCOMPARE(dialog.Filter, ImageFilter);
        }
        QCOMPARE(shown[0].FirstFolder, fixture_.StartDir());
        QCOMPARE(shown[1].FirstFolder, QString());
        QCOMPARE(shown[2].FirstFolder, fixture_.StartDir());
        QCOMPARE(QString::fromStdString(st7_screen1->StartDir), fixture_.StartDir());
    }

    void backGoesToTheDeviceWindowStoringNothing()
    {
        ShowForDevice("ST7FLITE39F2");
        // The file doesn't exist, yet no box comes up: going back checks nothing.
        Type(Edit1(), QStringLiteral("nothing.s19"));
        Click(st7_screen3->Button3);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen2});
        QCOMPARE(st7_screen1->Params.FlashFile, std::string());
        QVERIFY(TMessageBox::Shown().empty());
    }

    void summaryDescribesTheImageAgainstTheDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<bool>("browse");
        QTest::addColumn<QByteArray>("content"); // null: the sample of that name
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("warning");

        const QByteArray sample;
        // 0xE000–0xE012 is 19 bytes and 0xFFE0–0xFFFF 32, which makes 51. The CRC covers the whole
        // flash with gaps taken as 0xFF, so the next row, with the same image in a larger flash,
        // has another CRC; the sum covers the image's bytes alone and stays the same.
        QTest::newRow("fits, browsed")
            << "ST7FLITE39F2" << false << true << sample
            << QString::fromUtf8("S-record, 0xE000–0xE012 0xFFE0–0xFFFF, 51 bytes, fits the flash "
                                 "of ST7FLITE39F2; CRC-32 of flash 0xE000–0xFFFF, unused bytes "
                                 "0xFF: 0xA85EA120; sum of the image's bytes: 0x000018C9")
            << false;
        QTest::newRow("fits, typed")
            << "ST72F324K4" << false << false << sample
            << QString::fromUtf8(
                   "S-record, 0xE000–0xE012 0xFFE0–0xFFFF, 51 bytes, fits the flash of ST72F324K4; "
                   "CRC-32 of flash 0xC000–0xFFFF, unused bytes 0xFF: 0x757CA2C6; sum of the "
                   "image's bytes: 0x000018C9")
            << false;
        // This flash starts at 0xFA00, so the image's first 19 bytes lie outside it and the 32 at
        // the top within; one range outside is enough for the fault.
        QTest::newRow("outside the device")
            << "ST7FLITE09Y0" << false << false << sample
            << QString::fromUtf8("line 2: 19 bytes at 0xE000–0xE012 lie outside the flash of "
                                 "ST7FLITE09Y0 (0xFA00–0xFFFF)")
            << true;
        // The last record's final byte is EE. The low byte of the sum of its count, address and
        // data is 0x10, and the complement of that is 0xEF, the value the summary names.
        QTest::newRow("bad checksum")
            << "ST7FLITE39F2" << false << false
            << QByteArray(
                   "S0150000626C696E6B20535437464C4954453339463284\r\n"
                   "S116E0009CA6FFB701B7024FB70043AEFF5A26FD20F6804E\r\n"
                   "S123FFE0E012E012E012E012E012E012E012E012E012E012E012E012E012E012E012E000EE\r\n")
            << QStringLiteral("line 3: checksum 0xEE, expected 0xEF") << true;
        // Without a size there is nothing to measure the image against, so the summary tells its
        // ranges and the gap in devices.ini and counts as a warning.
        QTest::newRow("no FlashSize in the catalogue")
            << "ST7NOSIZE01" << false << false << sample
            << QString::fromUtf8("S-record, 0xE000–0xE012 0xFFE0–0xFFFF, 51 bytes; devices.ini: "
                                 "FlashSize of ST7NOSIZE01 is missing or not between 1 and 65536")
            << true;
        QTest::newRow("EEPROM fits, browsed")
            << "ST7FLITE39F2" << true << true << sample
            << QString::fromUtf8(
                   "Intel HEX, 0x1000–0x1020, 33 bytes, fits the EEPROM of ST7FLITE39F2; CRC-32 "
                   "of EEPROM 0x1000–0x10FF, unused bytes 0xFF: 0x2FD4030F; sum of the image's "
                   "bytes: 0x00000470")
            << false;
        QTest::newRow("EEPROM in the flash")
            << "ST7FLITE39F2" << true << false << QByteArray(":02E00000AABBB9\r\n:00000001FF\r\n")
            << QString::fromUtf8("line 1: 2 bytes at 0xE000–0xE001 lie outside the EEPROM of "
                                 "ST7FLITE39F2 (0x1000–0x10FF)")
            << true;
    }
    void summaryDescribesTheImageAgainstTheDevice()
    {
        QFETCH(QString, device);
        QFETCH(bool, eeprom);
        QFETCH(bool, browse);
        QFETCH(QByteArray, content);
        QFETCH(QString, summary);
        QFETCH(bool, warning);

        const QDir startDir(fixture_.StartDir());
        QFile catalogue(startDir.filePath(QStringLiteral("devices.ini")));
        QVERIFY(catalogue.open(QIODevice::Append));
        catalogue.write("\r\n[ST7NOSIZE01]\r\nEEPROMSize=0\r\n");
        catalogue.close();
        const QString image =
            startDir.filePath(eeprom ? "my images/eeprom.hex" : "my images/blink.s19");
        if (content.isNull()) {
            QDir().mkpath(startDir.filePath(QStringLiteral("my images")));
            QVERIFY(QFile::copy(SourceFile("resources/examples/" + QFileInfo(image).fileName()),
                                image));
        } else {
            WriteBytes(image, content);
        }

        ShowForDevice(device.toStdString());
        QLineEdit *field = eeprom ? Edit2() : Edit1();
        QLabel *label = eeprom ? EEPROMSummary() : FlashSummary();
        QVERIFY(label->text().isEmpty());
        if (browse) {
            TFileDialog::QueueFileName(image);
            Click(eeprom ? Button6() : Button5());
        } else {
            TypeAndLeave(field, QDir(QDir::currentPath()).relativeFilePath(image));
        }
        QTRY_COMPARE(label->text(), summary);
        QCOMPARE(ShownAsWarning(label), warning);
        QCOMPARE(label->toolTip(), summary);
        // The flash summary with its checksums needs more lines than its place has.
        bool scrolls = false;
        CheckScrollsToItsEnd(label, scrolls);
        // A failed check inside the helper returns from the helper alone; this stops the test as
        // well.
        QVERIFY(!QTest::currentTestFailed());
        // The flash summaries without a warning carry checksums and have to be long enough to
        // scroll; for the others either answer will do.
        QVERIFY(scrolls || eeprom || warning);
        QVERIFY((eeprom ? FlashSummary() : EEPROMSummary())->text().isEmpty());

        // Editing the field takes the summary away until the field is left again.
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(label->text().isEmpty());

        // A fault the summary found is asked about on "Next >": No stays, Yes goes on.
        if (eeprom)
            WriteBytes(startDir.filePath(QStringLiteral("flash.s19")),
                       "S105E000AABBB5\r\nS9030000FC\r\n");
        (eeprom ? Edit1() : Edit2())
            ->setText(eeprom ? startDir.filePath(QStringLiteral("flash.s19")) : QString());
        // With the other field now naming a good flash file, or cleared if it is the EEPROM field,
        // a question can only be about this image.
        TypeAndLeave(field, image);
        QTRY_COMPARE(label->text(), summary);
        if (warning) {
            TMessageBox::QueueAnswer(QMessageBox::No);
            Click(st7_screen3->Button2);
            QCOMPARE(TMessageBox::Shown().size(), size_t(1));
            QCOMPARE(TMessageBox::Shown().front().Title, QStringLiteral("Confirm"));
            QVERIFY2(TMessageBox::Shown().front().Text.contains(summary),
                     qPrintable(TMessageBox::Shown().front().Text));
            QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen3});
            TMessageBox::QueueAnswer(QMessageBox::Yes);
        }
        Click(st7_screen3->Button2);
        // Boxes add up over the test: one answered No and one Yes for a fault, none for an image
        // that fits.
        QCOMPARE(TMessageBox::Shown().size(), size_t(warning ? 2 : 0));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen5});
        st7_screen5->hide();
    }

    void aNewDeviceRechecksTheImageOnTheNextShow()
    {
        const QString image = fixture_.StartDir() + QStringLiteral("/blink.s19");
        QVERIFY(QFile::copy(SourceFile(QStringLiteral("resources/examples/blink.s19")), image));
        ShowForDevice("ST7FLITE39F2");
        TypeAndLeave(Edit1(), image);
        QTRY_VERIFY(
            FlashSummary()->text().contains(QStringLiteral("fits the flash of ST7FLITE39F2;")));
        // The field isn't touched: showing the window for a device whose flash starts at 0xFA00 is
        // what has the same image at 0xE000 measured anew.
        ShowForDevice("ST7FLITE09Y0");
        QTRY_VERIFY(FlashSummary()->text().startsWith(QStringLiteral("line 2: ")));
        QVERIFY(ShownAsWarning(FlashSummary()));
    }

    // The summary follows the file on disk as the view does, rewritten in place or replaced by
    // a rename as editors save; "Next >" judges the file as it is at that moment, even before
    // the change has been noticed.
    void theSummaryFollowsTheFileOnDisk()
    {
        const QString image = fixture_.StartDir() + QStringLiteral("/job.hex");
        // Each version of the file at the flash address is one byte longer than the last, so the
        // count in the summary, 2, 3 or 4 bytes, tells which version was read.
        WriteBytes(image, ":02E00000AABBB9\r\n:00000001FF\r\n");
        ShowForDevice("ST7FLITE39F2");
        TypeAndLeave(Edit1(), image);
        QTRY_VERIFY(FlashSummary()->text().startsWith(
            QString::fromUtf8("Intel HEX, 0xE000–0xE001, 2 bytes")));

        WriteBytes(image, ":03E00000AABBCCEC\r\n:00000001FF\r\n");
        QTRY_VERIFY(FlashSummary()->text().startsWith(
            QString::fromUtf8("Intel HEX, 0xE000–0xE002, 3 bytes")));
        QVERIFY(!ShownAsWarning(FlashSummary()));

        const QString saved = image + QStringLiteral(".new");
        WriteBytes(saved, ":04E00000AABBCCDD0E\r\n:00000001FF\r\n");
        // The C function replaces an existing file in one step, where QFile::rename refuses when
        // the target is there.
        QVERIFY(::rename(QFile::encodeName(saved).constData(),
                         QFile::encodeName(image).constData()) == 0);
        QTRY_VERIFY(FlashSummary()->text().startsWith(
            QString::fromUtf8("Intel HEX, 0xE000–0xE003, 4 bytes")));

        // Bytes below the flash, written just before "Next >": it asks, and No stays.
        WriteBytes(image, ":02100000AABB89\r\n:00000001FF\r\n");
        // Nothing waits between the write and the click, so the summary may still describe the
        // four bytes; the question shows that the file was read again. The new bytes are at
        // 0x1000, far from the flash at 0xE000.
        TMessageBox::QueueAnswer(QMessageBox::No);
        Click(st7_screen3->Button2);
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        QVERIFY2(TMessageBox::Shown().front().Text.startsWith(QStringLiteral("Flash image: ")),
                 qPrintable(TMessageBox::Shown().front().Text));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen3});
        QVERIFY(ShownAsWarning(FlashSummary()));
    }

    void theWindowGoesOnWhileASlowFileIsRead()
    {
        const QDir startDir(fixture_.StartDir());
        const QString slow = startDir.filePath(QStringLiteral("slow.hex"));
        WriteBytes(slow, ":02E00000AABBB9\r\n:00000001FF\r\n");
        // A disk that gives the slow file only when the test lets it, or after five seconds,
        // so that a window that waits for it fails the test rather than hangs it.
        static std::atomic<bool> diskAnswers;
        // Static, so the lambda can use both without a capture and a read that outlasts the test
        // still finds them. They keep their values between runs, which is why both are set below.
        static std::atomic<int> slowReadsDone;
        diskAnswers = false;
        slowReadsDone = 0;
        // Puts the real reading function back in its destructor, so a check that fails and returns
        // early doesn't leave the slow one to the following tests.
        struct TSlowDisk {
            TSlowDisk()
            {
                Tst7_screen3::ReadSummary = [](const std::string &path, const std::string &name,
                                               const TDeviceArea &area) {
                    // 200 waits of 25 ms make the five seconds. The name is compared first, so
                    // other files are read without delay.
                    for (int i = 0; name == "slow.hex" && i < 200 && !diskAnswers; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(25));
                    const TImageSummary summary = SummariseImageFile(path, name, area);
                    if (name == "slow.hex")
                        ++slowReadsDone;
                    return summary;
                };
            }
            ~TSlowDisk() { Tst7_screen3::ReadSummary = SummariseImageFile; }
        } slowDisk;

        ShowForDevice("ST7FLITE39F2");
        TPaintCounter paints(FlashSummary());
        TypeAndLeave(Edit1(), slow);
        QCOMPARE(FlashSummary()->text(), QStringLiteral("Reading..."));
        const int before = paints.Count;
        // A repaint is asked for and the event loop runs for 200 ms; the count can rise just if
        // the window's thread isn't held up by the read, which is still waiting for diskAnswers.
        st7_screen3->update();
        QTest::qWait(200);
        QVERIFY(paints.Count > before);
        QCOMPARE(FlashSummary()->text(), QStringLiteral("Reading..."));

        // Another file named in the meantime wins over the slow one: one image is read at a
        // time, so it is read once the slow read ends, whose result is never shown.
        const QString good = startDir.filePath(QStringLiteral("good.s19"));
        QVERIFY(QFile::copy(SourceFile(QStringLiteral("resources/examples/blink.s19")), good));
        TypeAndLeave(Edit1(), good);
        QCOMPARE(FlashSummary()->text(), QStringLiteral("Reading..."));
        // Lets the slow read go. Waiting for "S-record, " tells the two files apart, as the slow
        // one is Intel HEX.
        diskAnswers = true;
        QTRY_VERIFY(FlashSummary()->text().startsWith(QStringLiteral("S-record, ")));
        const QString goodSummary = FlashSummary()->text();
        // The slow read ended before the newer file was read; its result was never shown.
        QCOMPARE(slowReadsDone.load(), 1);
        QTest::qWait(100);
        QCOMPARE(FlashSummary()->text(), goodSummary);

        // Named again, the slow file is read again.
        TypeAndLeave(Edit1(), slow);
        // diskAnswers is still true, so this read doesn't wait. The sum is 0xAA + 0xBB = 0x165.
        QTRY_COMPARE(
            FlashSummary()->text(),
            QString::fromUtf8("Intel HEX, 0xE000–0xE001, 2 bytes, fits the flash of ST7FLITE39F2; "
                              "CRC-32 of flash 0xE000–0xFFFF, unused bytes 0xFF: 0x564A4F84; sum "
                              "of the image's bytes: 0x00000165"));

        // A pipe would never end for a writer that doesn't come; it is refused at once.
        const QString pipe = startDir.filePath(QStringLiteral("pipe.s19"));
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // A read that blocked on the pipe would leave the summary at Reading..., and the wait
        // below would run out.
        TypeAndLeave(Edit1(), pipe);
        QTRY_VERIFY(FlashSummary()->text().contains(QStringLiteral("pipe.s19")));
        QVERIFY(ShownAsWarning(FlashSummary()));
    }

  private:
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestImageFileWindow)
#include "test_image_window.moc"
