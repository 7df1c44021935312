#include "WizardFixture.h"

#include "wizard/FileDialog.h"
#include "wizard/MainUnit.h"
#include "wizard/MessageBox.h"
#include "wizard/scr_2.h"
#include "wizard/scr_3.h"
#include "wizard/scr_5.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

QLineEdit *Edit1() { return Find<QLineEdit>(st7_screen3, "Edit1"); }
QLineEdit *Edit2() { return Find<QLineEdit>(st7_screen3, "Edit2"); }
QLabel *Label4() { return Find<QLabel>(st7_screen3, "Label4"); }
QPushButton *Button5() { return Find<QPushButton>(st7_screen3, "Button5"); }
QPushButton *Button6() { return Find<QPushButton>(st7_screen3, "Button6"); }

const QString ImageFilter = QStringLiteral(
    "Motorola S format (*.s19)|*.s19|Intel Hex file (*.hex)|*.hex|All files (*.*)|*.*");

void Type(QLineEdit *field, const QString &text)
{
    field->clear();
    QTest::keyClicks(field, text);
}

void WriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Shows the image file window as the device window's "Next >" leaves it for this device.
void ShowForDevice(const std::string &device)
{
    st7_screen1->Params.DeviceName = device;
    st7_screen3->hide();
    st7_screen3->show();
    st7_screen1->hide();
}

QStringList BoxTexts()
{
    QStringList texts;
    for (const TMessageBox::TShown &box : TMessageBox::Shown()) {
        if (box.Title != QStringLiteral("Error") || box.Icon != QMessageBox::Critical
            || box.Buttons != QMessageBox::StandardButtons(QMessageBox::Ok))
            texts << QStringLiteral("not an error box: ") + box.Title;
        texts << box.Text;
    }
    return texts;
}

}

class TestImageFileWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { fixture.Start(); }
    void cleanup() { fixture.Stop(); }

    void controlsSitInTheColumnNamedByTheirLabelsInTabOrder()
    {
        QCOMPARE(Find<QLabel>(st7_screen3, "Label1")->text(),
                 QStringLiteral("Use the browse buttons to select the files that you want to load into the zelvane."));
        QCOMPARE(Find<QLabel>(st7_screen3, "Label3")->text(), QStringLiteral("* Required"));
        Find<QLabel>(st7_screen3, "Label3")->ensurePolished();
        QCOMPARE(Find<QLabel>(st7_screen3, "Label3")->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(Edit1()->geometry(), QRect(168, 64, 265, 21));
        QCOMPARE(Edit2()->geometry(), QRect(168, 160, 265, 21));
        QCOMPARE(Button5()->geometry(), QRect(360, 96, 75, 25));
        QCOMPARE(Button6()->geometry(), QRect(360, 192, 75, 25));
        QCOMPARE(Button5()->text(), QStringLiteral("Browse..."));
        QCOMPARE(Button6()->text(), QStringLiteral("Browse..."));
        QVERIFY(!Button6()->isEnabled());

        QCOMPARE(QAccessible::queryAccessibleInterface(Edit1())->text(QAccessible::Name),
                 QStringLiteral("Flash Filename:"));
        QCOMPARE(QAccessible::queryAccessibleInterface(Edit2())->text(QAccessible::Name),
                 QStringLiteral("EEPROM Filename:"));

        QList<QWidget *> order;
        for (QWidget *widget = Edit1(); order.size() < 5; widget = widget->nextInFocusChain()) {
            if (widget->focusPolicy() & Qt::TabFocus)
                order << widget;
        }
        QCOMPARE(order, (QList<QWidget *>{Edit1(), Button5(), Edit2(), Button6(), st7_screen3->Button4}));
    }

    void eepromControlsFollowTheDeviceOnEveryShow()
    {
        const struct {
            std::string device;
            bool eeprom;
        } devices[] = {{"ST7FLITE39F2", true}, {"ST72F324J6", false}, {"st7flite09y0", true},
                       {"ERROR", false}, {"", false}};
        for (const auto &device : devices) {
            ShowForDevice(device.device);
            QCOMPARE(Label4()->isEnabled(), device.eeprom);
            QCOMPARE(Edit2()->isEnabled(), device.eeprom);
            QCOMPARE(Button6()->isEnabled(), device.eeprom);
            QCOMPARE(st7_screen3->ProLabel1->text(), QString::fromStdString(device.device));
        }
    }

    void nextChecksTheFilesInOrderAndStoresShortForms_data()
    {
        QTest::addColumn<QByteArray>("flash");  // null: no such file
        QTest::addColumn<QString>("flashField");
        QTest::addColumn<QString>("eepromField");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("flashStored");

        const QByteArray srecord("S00600004844521B\r\n");
        const QStringList none;
        QTest::newRow("empty flash field") << srecord << "" << "" << QStringList{"You must select a valid flash file."} << false;
        QTest::newRow("S-record") << srecord << "blink.s19" << "" << none << true;
        QTest::newRow("Intel HEX") << QByteArray(":00000001FF\r\n") << "blink.hex" << "" << none << true;
        QTest::newRow("first byte only") << QByteArray("Some text") << "notes.txt" << "" << none << true;
        QTest::newRow("lower-case s") << QByteArray("s00600004844521B\r\n") << "blink.s19" << "" << QStringList{"Not a valid Hex file."} << false;
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF:00000001FF\r\n") << "blink.hex" << "" << QStringList{"Not a valid Hex file."} << false;
        QTest::newRow("blank first line") << QByteArray("\r\n:00000001FF\r\n") << "blink.hex" << "" << QStringList{"Not a valid Hex file."} << false;
        QTest::newRow("empty file") << QByteArray("") << "blink.hex" << "" << QStringList{"Not a valid Hex file."} << false;
        QTest::newRow("missing flash file") << QByteArray() << "gone.hex" << "" << QStringList{"File not found"} << false;
        QTest::newRow("missing eeprom file") << srecord << "blink.s19" << "gone.hex" << QStringList{"File does not exist."} << true;
        QTest::newRow("eeprom file") << srecord << "blink.s19" << "eeprom.hex" << none << true;
        QTest::newRow("long names with spaces") << srecord << "Long Folder Name/../Long Folder Name/my blink.s19" << "Long Folder Name/my eeprom.hex" << none << true;
    }
    void nextChecksTheFilesInOrderAndStoresShortForms()
    {
        QFETCH(QByteArray, flash);
        QFETCH(QString, flashField);
        QFETCH(QString, eepromField);
        QFETCH(QStringList, boxes);
        QFETCH(bool, flashStored);

        const QDir startDir(fixture.StartDir());
        if (!flash.isNull() && !flashField.isEmpty())
            WriteFile(startDir.filePath(flashField), flash);
        if (!eepromField.isEmpty() && !eepromField.startsWith(QLatin1String("gone")))
            WriteFile(startDir.filePath(eepromField), ":00000001FF\r\n");

        ShowForDevice("ST7FLITE39F2");
        st7_screen1->Params.FlashFile = "before.s19";
        st7_screen1->Params.EEPROMFile = "before.hex";
        Type(Edit1(), flashField);
        Type(Edit2(), eepromField);
        for (int i = 0; i < boxes.size(); ++i)
            TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(st7_screen3->Button2);

        QCOMPARE(BoxTexts(), boxes);
        QCOMPARE(VisibleWizardWindows(),
                 QList<TWizardForm *>{boxes.isEmpty() ? static_cast<TWizardForm *>(st7_screen5) : st7_screen3});
        const std::string flashShort =
            QFile::encodeName(QDir::cleanPath(startDir.absoluteFilePath(flashField))).toStdString();
        QCOMPARE(st7_screen1->Params.FlashFile, flashStored ? flashShort : std::string("before.s19"));
        if (!boxes.isEmpty()) {
            QCOMPARE(st7_screen1->Params.EEPROMFile, std::string("before.hex"));
        } else {
            const std::string eepromShort =
                eepromField.isEmpty() ? std::string()
                                      : QFile::encodeName(QDir::cleanPath(startDir.absoluteFilePath(eepromField))).toStdString();
            QCOMPARE(st7_screen1->Params.EEPROMFile, eepromShort);
        }
        QCOMPARE(Edit1()->text(), flashField);
    }

    void browseFillsTheFieldAndCancelLeavesItAsItWas()
    {
        const QDir startDir(fixture.StartDir());
        WriteFile(startDir.filePath("images/blink.s19"), "S0\r\n");
        WriteFile(startDir.filePath("images/eeprom.hex"), ":0\r\n");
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
        QCOMPARE(shown[0].FirstFolder, fixture.StartDir());
        QCOMPARE(shown[1].FirstFolder, QString());
        QCOMPARE(shown[2].FirstFolder, fixture.StartDir());
        QCOMPARE(QString::fromStdString(st7_screen1->StartDir), fixture.StartDir());
    }

    void backGoesToTheDeviceWindowStoringNothing()
    {
        ShowForDevice("ST7FLITE39F2");
        Type(Edit1(), QStringLiteral("nothing.s19"));
        Click(st7_screen3->Button3);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen2});
        QCOMPARE(st7_screen1->Params.FlashFile, std::string());
        QVERIFY(TMessageBox::Shown().empty());
    }

private:
    TWizardFixture fixture;
};

ZV_WINDOW_TEST_MAIN(TestImageFileWindow)
#include "test_image_window.moc"
