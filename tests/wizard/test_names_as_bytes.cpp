// Device names and paths that are not valid UTF-8 travel through the windows byte for byte.

#include "WizardFixture.h"

#include "wizard/Shell.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_7.h"

#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

namespace
{

} // namespace

class TestNamesAsBytes : public QObject
{
    Q_OBJECT
  private slots:
    void conversionKeepsEveryByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("ST7FLITE09") << QStringLiteral("ST7FLITE09");
        QTest::newRow("utf-8") << QByteArray("\xC3\x84 \xF0\x9F\x98\x80")
                               << QString::fromUtf8("\xC3\x84 \xF0\x9F\x98\x80");
        QTest::newRow("latin-1") << QByteArray("\xC4hre")
                                 << QString(QChar(0xDCC4)) + QStringLiteral("hre");
        QTest::newRow("cut short")
            << QByteArray("a\xE2\x82") << QStringLiteral("a") + QChar(0xDCE2) + QChar(0xDC82);
        QTest::newRow("overlong") << QByteArray("\xC0\xAF")
                                  << QString(QChar(0xDCC0)) + QChar(0xDCAF);
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xA0\x80") << QString(QChar(0xDCED)) + QChar(0xDCA0) + QChar(0xDC80);
        QTest::newRow("past U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80")
            << QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80);
        QByteArray high;
        for (int b = 0x80; b <= 0xFF; ++b)
            high += char(b);
        QString highShown;
        for (int b = 0x80; b <= 0xFF; ++b)
            highShown += QChar(char16_t(0xDC00 + b));
        QTest::newRow("every high byte") << high << highShown;
    }
    void conversionKeepsEveryByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(BytesToText(bytes.toStdString()), shown);
        QCOMPARE(TextToBytes(shown), bytes.toStdString());
    }

    // A Latin-1 catalogue section and Latin-1 paths, restored from a profile whose own name is
    // Latin-1, reach the EEPROM check, the image check and a saved profile unchanged.
    void latin1NamesGoThroughTheWholeJob()
    {
        fixture_.Start();
        const std::string dir = TextToBytes(fixture_.StartDir()) + "/";
        const std::string device = "\xC4 Part E2";
        WriteBytes(dir + "devices.ini", "[ST7FLITE09]\r\nFlashSize=2048\r\n[" + device +
                                            "]\r\nFlashSize=8192\r\nEEPROMSize=128\r\n");
        const std::string flash = dir + "fl\xE4sh.s19", eeprom = dir + "e\xE4.hex";
        WriteBytes(flash, "S105E000AABBB5\r\nS9030000FC\r\n");
        WriteBytes(eeprom, ":021000001122BB\r\n:00000001FF\r\n");
        const std::string profile = dir + "job\xC4.zvp";
        WriteBytes(profile, "[Details]\r\nDeviceName=" + device + "\r\nFlashFile=" + flash +
                                "\r\nEEPROMFile=" + eeprom + "\r\nOptionBytes=64749\r\n");
        // The list is read as the windows are made.
        DestroyWizardForms();
        CreateWizardForms();
        MakeEveryWindow();
        st7_screen1->show();

        TFileDialog::QueueFileName(BytesToText(profile));
        Click(Button(st7_screen1, "Button5"));
        QVERIFY(TMessageBox::Shown().empty());
        QCOMPARE(st7_screen1->Params.DeviceName, device);

        Click(Button(st7_screen1, "Button2"));
        Click(Button(st7_screen2, "Button2"));
        QVERIFY(st7_screen3->isVisible());
        QCOMPARE(st7_screen1->Params.DeviceName, device);
        // Leaving the device window cleared the EEPROM name: typed again here.
        QVERIFY(Find<QLineEdit>(st7_screen3, "Edit2")->isEnabled());
        Find<QLineEdit>(st7_screen3, "Edit2")->setText(BytesToText(eeprom));
        Click(Button(st7_screen3, "Button2"));
        QVERIFY(TMessageBox::Shown().empty());
        QVERIFY(st7_screen5->isVisible());
        QCOMPARE(st7_screen1->Params.FlashFile, flash);
        QCOMPARE(st7_screen1->Params.EEPROMFile, eeprom);

        st7_screen5->hide();
        st7_screen7->show();
        const std::string saved = dir + "saved\xC4.zvp";
        TFileDialog::QueueFileName(BytesToText(saved));
        Click(st7_screen7->Button1);
        QCOMPARE(ReadBytes(saved), ReadBytes(profile));
        fixture_.Stop();
    }

  private:
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestNamesAsBytes)
#include "test_names_as_bytes.moc"
