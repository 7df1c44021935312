/*
 * Drives the device selection window with mouse clicks and checks what each way out of it leaves
 * behind: the stored device name, the text of the EEPROM field and the one window still visible.
 * The fixture starts and stops the wizard around each test, and the device window is put on screen
 * alone first. A test that needs another device list tears the windows down and builds them again
 * on a new devices.ini. Message boxes are answered from a queue, so an answer has to be queued
 * before the click that opens the box.
 */
#include "WizardFixture.h"

#include "wizard/Shell.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace
{

QListWidget *ListBox1()
{
    return Find<QListWidget>(st7_screen2, "ListBox1");
}
QLineEdit *FlashField()
{
    return Find<QLineEdit>(st7_screen3, "Edit1");
}
QLineEdit *EepromField()
{
    return Find<QLineEdit>(st7_screen3, "Edit2");
}

// Scrolls the item into view before clicking, as a click goes to a position in the viewport and
// has to land on the item. A missing or doubled name fails the count check; a failed check leaves
// only this helper, so the calling test runs on.
void ClickDevice(const QString &name)
{
    QListWidget *list = ListBox1();
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(name));
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
    QCOMPARE(list->selectedItems(), found);
}

QStringList ListedDevices()
{
    QStringList names;
    for (int i = 0; i < ListBox1()->count(); ++i)
        names << ListBox1()->item(i)->text();
    return names;
}

// Replaces the catalogue and starts the windows again, as the list is read at creation.
void RestartWithCatalogue(const QString &startDir, const QByteArray &catalogue)
{
    DestroyWizardForms();
    // A null array removes the file, while an empty but non-null one would write a file of no
    // bytes.
    if (catalogue.isNull())
        QVERIFY(QFile::remove(startDir + QStringLiteral("/devices.ini")));
    else
        WriteBytes(startDir + QStringLiteral("/devices.ini"), catalogue);
    CreateWizardForms();
    MakeEveryWindow();
    st7_screen2->show();
}

void ExpectOneError(const QString &text)
{
    // The count is checked first because front() needs at least one box, and a failed comparison
    // returns at once.
    QCOMPARE(TMessageBox::Shown().size(), size_t(1));
    const TMessageBox::TShown &box = TMessageBox::Shown().front();
    QCOMPARE(box.Title, QStringLiteral("Error"));
    QCOMPARE(box.Text, text);
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

} // namespace

class TestDeviceWindow : public QObject
{
    Q_OBJECT
  private slots:
    void init()
    {
        fixture_.Start();
        st7_screen2->show();
        // With the welcome window hidden, the device window is the only visible one, which the
        // later comparisons of visible windows count on.
        st7_screen1->hide();
    }
    void cleanup() { fixture_.Stop(); }

    void controlsSitInTheColumnNamedByTheirLabel()
    {
        QCOMPARE(Find<QLabel>(st7_screen2, "Label1")->text(),
                 QStringLiteral("Please select your target device:"));
        QCOMPARE(Find<QLabel>(st7_screen2, "Label1")->geometry().topLeft(), QPoint(168, 24));
        QListWidget *list = ListBox1();
        QCOMPARE(list->geometry(), QRect(168, 40, 265, 201));
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(list->selectedItems().isEmpty());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(list);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name),
                 QStringLiteral("Please select your target device:"));
    }

    void catalogueIsListedSortedWithoutRegardToCase()
    {
        // A sort by character code would put abc after the names in capitals, and here it comes
        // first. The 2 in ST72F324J6 sorts before the F of ST7FLITE39F2, and keys such as
        // EEPROMSize don't become entries.
        RestartWithCatalogue(fixture_.StartDir(),
                             "[st7lite2]\r\nEEPROMSize=0\r\n[ST72F324J6]\r\n[ST7FLITE39F2]\r\n"
                             "[abc]\r\n[ST7lite1]\r\n");
        QCOMPARE(ListedDevices(),
                 QStringList({"abc", "ST72F324J6", "ST7FLITE39F2", "ST7lite1", "st7lite2"}));
    }

    void nextWithoutASelectedDeviceAsksForOne_data()
    {
        QTest::addColumn<bool>("emptyCatalogue");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("no devices.ini") << true;
    }
    void nextWithoutASelectedDeviceAsksForOne()
    {
        QFETCH(bool, emptyCatalogue);
        if (emptyCatalogue) {
            RestartWithCatalogue(fixture_.StartDir(), QByteArray());
            QCOMPARE(ListBox1()->count(), 0);
            // In place of an empty list, where the wizard looked.
            auto *why = Find<QLabel>(st7_screen2, "NoDevices");
            QVERIFY(why->isVisible());
            QVERIFY(!ListBox1()->isVisible());
            QVERIFY2(why->text().contains(fixture_.StartDir() + QStringLiteral("/devices.ini")),
                     qPrintable(why->text()));
        } else {
            // With devices to list, the label doesn't exist at all, hidden or not.
            QVERIFY(!st7_screen2->findChild<QLabel *>(QStringLiteral("NoDevices")));
        }
        // Filled beforehand so that the last check can tell whether a refused click on the button
        // empties it.
        EepromField()->setText(QStringLiteral("eeprom.hex"));
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        Click(st7_screen2->Button2);
        ExpectOneError(QStringLiteral("You must select a device."));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen2});
        QCOMPARE(st7_screen1->Params.DeviceName, std::string());
        QCOMPARE(EepromField()->text(), QStringLiteral("eeprom.hex"));
    }

    void nextStoresTheDeviceAndEmptiesTheEepromFieldWhenTheDeviceChanges()
    {
        FlashField()->setText(QStringLiteral("blink.s19"));
        EepromField()->setText(QStringLiteral("eeprom.hex"));
        // No device is stored yet, so this first choice already counts as a change and empties the
        // EEPROM field, while the flash field keeps its text.
        ClickDevice(QStringLiteral("ST7FLITE39F2"));
        Click(st7_screen2->Button2);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen3});
        QCOMPARE(st7_screen1->Params.DeviceName, std::string("ST7FLITE39F2"));
        QCOMPARE(EepromField()->text(), QString());
        QCOMPARE(FlashField()->text(), QStringLiteral("blink.s19"));

        // Chosen for this device, the image stays as long as the device does.
        EepromField()->setText(QStringLiteral("eeprom.hex"));
        Click(st7_screen3->Button3);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen2});
        Click(st7_screen2->Button2);
        QCOMPARE(st7_screen1->Params.DeviceName, std::string("ST7FLITE39F2"));
        QCOMPARE(EepromField()->text(), QStringLiteral("eeprom.hex"));

        Click(st7_screen3->Button3);
        ClickDevice(QStringLiteral("ST72F324J6"));
        Click(st7_screen2->Button2);
        QCOMPARE(st7_screen1->Params.DeviceName, std::string("ST72F324J6"));
        QCOMPARE(EepromField()->text(), QString());
        QCOMPARE(st7_screen3->ProLabel1->text(), QStringLiteral("ST72F324J6"));
        QVERIFY(TMessageBox::Shown().empty());
    }

    void backGoesToTheWelcomeWindowStoringNothing()
    {
        // The device is selected in the list but not confirmed, so its name must not reach Params.
        ClickDevice(QStringLiteral("ST7FLITE39F2"));
        EepromField()->setText(QStringLiteral("eeprom.hex"));
        Click(st7_screen2->Button3);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen1});
        QCOMPARE(st7_screen1->Params.DeviceName, std::string());
        QCOMPARE(EepromField()->text(), QStringLiteral("eeprom.hex"));
    }

  private:
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestDeviceWindow)
#include "test_device.moc"
