/*
 * Prepares the surroundings in which the upload window tests run the built loader. Each test gets
 * a fresh start directory with copies of the example images, no output files left from an earlier
 * run, and reset console hooks. A test calls ChooseJob to fill the main window's Params, then
 * ShowUploadWindow, and can read the command with CommandShown. Image builds on startDir_, so it
 * is of use only after init has set it.
 */
#include "UploadWindowTest.h"

#include "core/option_word.h"
#include "platform/paths.h"
#include "wizard/windows/LoaderConsole.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_7.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QtTest>

#include <zlib.h>

// The CRC-32 of a file the loader handed to the programmer, as a record writes it.
QString Crc32Of(const QString &file)
{
    const QByteArray bytes = Contents(file);
    // The inner call yields zlib's starting value, which the outer one carries over the bytes.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()),
                            uInt(bytes.size()));
    return QString::asprintf("0x%08lX", crc);
}

// Replaces the focused field's text by typing, then moves on.
void TypeAndTab(const QString &text)
{
    // Selecting everything first makes the typed text replace the old.
    Press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    Press(Qt::Key_Tab);
}

TSerialRule EEPROMSerial()
{
    TSerialRule rule;
    rule.Memory = TSerialRule::EEPROM;
    rule.Address = 0x1080;
    rule.Format = TSerialRule::DEC;
    rule.Size = 6;
    rule.Start = 7;
    // Successive numbers are 7, 10, 13.
    rule.Step = 3;
    return rule;
}

void TUploadWindowTest::initTestCase()
{
    QVERIFY2(QFile::exists(BuiltLoader()), qPrintable(BuiltLoader()));
}

void TUploadWindowTest::init()
{
    TLoaderConsole::ResetTestHooks();
    Tst7_screen7::LoaderTimeout = 30000;
    PlaceLoader(BuiltLoader());
    // A file found here afterwards must come from this test's own run.
    for (const char *name : {"zv_flash.hex", "zv_eeprom.hex"})
        QFile::remove(ProgramFolder() + QLatin1String(name));
    fixture_.Start();
    startDir_ = fixture_.StartDir();
    // The space in the name puts paths with spaces to the test.
    QVERIFY(QDir(startDir_).mkdir(QStringLiteral("my images")));
    for (const char *name : {"blink.s19", "eeprom.hex"}) {
        QVERIFY(QFile::copy(SourceFile(QStringLiteral("resources/examples/") + name),
                            Image(QLatin1String(name))));
    }
}

void TUploadWindowTest::cleanup()
{
    fixture_.Stop();
    // The limit is static and would otherwise outlast the test.
    Tst7_screen7::LoaderTimeout = LoaderTimeoutMs;
}

void TUploadWindowTest::cleanupTestCase()
{
    for (const char *name : {"ZVSEND", "zv_flash.hex", "zv_eeprom.hex"})
        QFile::remove(ProgramFolder() + QLatin1String(name));
}

QString TUploadWindowTest::CommandShown()
{
    return Find<QPlainTextEdit>(st7_screen7, "Memo1")->toPlainText();
}

QString TUploadWindowTest::Image(const QString &name) const
{
    return startDir_ + QStringLiteral("/my images/") + name;
}

void TUploadWindowTest::ChooseJob(bool eeprom)
{
    TParams &params = st7_screen1->Params;
    DecodeOptionBytes(0xFCED, params); // the option windows' initial choices
    params.DeviceName = "ST7FLITE39F2";
    params.FlashFile =
        ExistingFilePath(QFile::encodeName(Image(QStringLiteral("blink.s19"))).toStdString());
    params.EEPROMFile =
        eeprom
            ? ExistingFilePath(QFile::encodeName(Image(QStringLiteral("eeprom.hex"))).toStdString())
            : std::string();
    QVERIFY(!params.FlashFile.empty());
}

void TUploadWindowTest::ShowUploadWindow()
{
    // Showing comes before hiding, so a window is visible throughout.
    st7_screen7->show();
    st7_screen1->hide();
}
