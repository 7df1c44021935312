#pragma once

#include "WizardFixture.h"

#include "core/serial_rule.h"

#include <QObject>
#include <QString>

// What the upload window's tests share: the built loader beside the test program, a start
// directory with the example images in "my images", the job chosen as the windows store it.

// The CRC-32 of a file the loader handed to the programmer, as a record writes it.
QString Crc32Of(const QString &file);

// Replaces the focused field's text by typing, then moves on.
void TypeAndTab(const QString &text);

// A serial number of six decimal digits in EEPROM at 0x1080, from 7 in steps of 3.
TSerialRule EEPROMSerial();

// The base of each upload window test: Qt Test runs its set-up and clean-up around the tests of
// the class derived from it.
class TUploadWindowTest : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

  protected:
    // The loader command line the window shows.
    static QString CommandShown();
    // A file in the start directory's "my images".
    QString Image(const QString &name) const;
    // The job as the device and image file windows store it: short forms of the chosen files.
    void ChooseJob(bool eeprom);
    void ShowUploadWindow();

    TWizardFixture fixture_;
    QString startDir_;
};
