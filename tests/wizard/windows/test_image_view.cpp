/*
 * Checks the image view by comparing what it shows with bytes known from elsewhere: the table's
 * cells and the map's regions against what ReadImageFile returns for the same file, or against
 * addresses and values written in the test. Most tests write an image, open it through
 * OpenFlashView, which goes by way of the file window's button, and then act on the table, the
 * address field or the map. Those three stay in step, so a test can act on one and look at
 * another. A changed file shows up only after a while, so new bytes are awaited rather than
 * compared at once.
 */
#include "WizardFixture.h"

#include "formats/image.h"
#include "formats/memory_map.h"
#include "wizard/controls/HexModel.h"
#include "wizard/controls/MemoryMapView.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/windows/ImageView.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_3.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <set>

namespace
{

// The flash view of the image window opened on the file with "View", read to its end.
TImageView *OpenFlashView(const QString &path)
{
    // The device is set before the file window is shown, as the window takes it over on show.
    // Gives null if no window named FlashView appears or if its summary still says Reading... when
    // the wait runs out, so callers check the result first.
    st7_screen1->Params.DeviceName = "ST7FLITE39F2";
    st7_screen3->show();
    st7_screen1->hide();
    Find<QLineEdit>(st7_screen3, "Edit1")->setText(path);
    Click(Button(st7_screen3, "Button8"));
    auto *view = qobject_cast<TImageView *>(TopLevelWindow("FlashView"));
    if (view && !QTest::qWaitFor([view] {
            return Find<QLabel>(view, "SummaryLabel")->text() != QStringLiteral("Reading...");
        }))
        return nullptr;
    return view;
}

THexModel *Model(TImageView *view)
{
    return qobject_cast<THexModel *>(Find<QTableView>(view, "HexTable")->model());
}

// An empty string stands for an address that the image gives no byte, which is how the tests tell
// a gap from a byte of FF.
QString Cell(TImageView *view, std::uint32_t address)
{
    THexModel *model = Model(view);
    return model->data(model->IndexOf(address), Qt::DisplayRole).toString();
}

} // namespace

class TestImageView : public QObject
{
    Q_OBJECT
  private slots:
    void init() { fixture_.Start(); }
    void cleanup() { fixture_.Stop(); }

    void bytesAndGapsAreTheReadersRanges_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("fits");
        QTest::addRow("one region") << QByteArray("S107E000010203040E\n") << true;
        QTest::addRow("many, with the vectors")
            << QByteArray(":02E0000001021B\n:01F00000AA65\n:02FFFE00E00021\n:00000001FF\n") << true;
        // 0xE000 holds a real FF, 0xE001 nothing and 0xE002 BB, so a view that filled gaps with FF
        // would be caught.
        QTest::addRow("a gap of one byte, beside FF")
            << QByteArray("S104E000FF1C\nS104E002BB5E\n") << true;
        // The four bytes run from 0xDFFE to 0xE001, across the start of the device's flash at
        // 0xE000; the two outside are enough for the image not to fit.
        QTest::addRow("outside the device") << QByteArray("S107DFFE0102030411\n") << false;
        // The first record sets the upper address half to 1, which puts AB and CD at 0x10000 and
        // 0x10001. The third sets it back to 0, so AA lands on 0xFFFF, the last flash address. The
        // image thus runs past the top of the device.
        QTest::addRow("Intel HEX, extended addresses")
            << QByteArray(":020000040001F9\n:02000000ABCD86\n:020000040000FA\n:01FFFF00AA57\n"
                          ":00000001FF\n")
            << false;
    }
    void bytesAndGapsAreTheReadersRanges()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, fits);
        const QString path = fixture_.StartDir() + QStringLiteral("/image.hex");
        WriteBytes(path, image);
        TImageView *view = OpenFlashView(path);
        QVERIFY(view);

        // Every address a row shows is blank exactly where the reader gives no byte.
        const TMemoryImage read = ReadImageFile(TextToBytes(path), "image.hex");
        std::set<std::uint32_t> used;
        for (const TImageSegment &s : read.Segments)
            for (std::uint32_t i = 0; i < s.Data.size(); ++i)
                used.insert(s.Address + i);
        THexModel *model = Model(view);
        // The 8 KB of flash make 0x2000 / 16 = 512 rows of 16 bytes. It is a lower bound because
        // bytes outside the device may add rows of their own.
        QVERIFY(model->rowCount() >= 0x2000 / 16);
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < THexModel::TextColumn; ++column) {
                const QModelIndex index = model->index(row, column);
                const std::uint32_t address = *model->Address(index);
                const QString text = model->data(index, Qt::DisplayRole).toString();
                QCOMPARE(!text.isEmpty(), used.count(address) == 1);
                if (!text.isEmpty())
                    QCOMPARE(text.toUInt(nullptr, 16), unsigned(*ImageByteAt(read, address)));
                // Only bytes outside the device's memory stand out.
                QCOMPARE(model->data(index, Qt::BackgroundRole).isValid(),
                         !text.isEmpty() && (address < 0xE000 || address > 0xFFFF));
            }
        // The map's image and outside regions cover the reader's bytes, no more, no less.
        std::set<std::uint32_t> mapped;
        const auto *map = Find<TMemoryMapView>(view, "MemoryMap");
        // The innermost counter is wider than an address so that a range ending at 0xFFFFFFFF
        // would still end the loop instead of wrapping to 0.
        for (const TMapRegion &r : map->Regions())
            if (r.Kind != TMapRegion::Unused)
                for (std::uint64_t a = r.Range.First; a <= r.Range.Last; ++a)
                    mapped.insert(std::uint32_t(a));
        QCOMPARE(mapped, used);
        QCOMPARE(ImageFits(map->Regions()), fits);
        // A fault shows in the warning colour, a fitting image in the window's own.
        const QLabel *summary = Find<QLabel>(view, "SummaryLabel");
        QCOMPARE(summary->palette().color(QPalette::WindowText) ==
                     view->palette().color(QPalette::WindowText),
                 fits);
    }

    void aFileChangedOnDiskOrAnotherChosenIsShown()
    {
        const QString path = fixture_.StartDir() + QStringLiteral("/image.s19");
        WriteBytes(path, "S104E000AA71\n");
        TImageView *view = OpenFlashView(path);
        QVERIFY(view);
        QCOMPARE(Cell(view, 0xE000), QStringLiteral("AA"));

        WriteBytes(path, "S104E000BB60\nS104E001CC4E\n");
        // The change is noticed some time after the write, so this waits for the new byte. Once it
        // is there the new image has been taken over, and the second cell can be compared at once.
        QTRY_COMPARE(Cell(view, 0xE000), QStringLiteral("BB"));
        QCOMPARE(Cell(view, 0xE001), QStringLiteral("CC"));

        // Saved as editors do, through a new file renamed over the old one.
        WriteBytes(path + QStringLiteral(".new"), "S104E000DD3E\n");
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + QStringLiteral(".new"), path));
        QTRY_COMPARE(Cell(view, 0xE000), QStringLiteral("DD"));
        QCOMPARE(Cell(view, 0xE001), QString());
        // A further write in place shows that the file is still followed after the one first
        // opened has been removed.
        WriteBytes(path, "S104E000EE2D\n");
        QTRY_COMPARE(Cell(view, 0xE000), QStringLiteral("EE"));

        // The window goes on with the field, and stays when the wizard moves on.
        const QString other = fixture_.StartDir() + QStringLiteral("/other.s19");
        WriteBytes(other, "S104F00011FA\n");
        auto *field = Find<QLineEdit>(st7_screen3, "Edit1");
        // Tab stands for the user leaving the field, and focus moves properly only in the active
        // window.
        QApplication::setActiveWindow(st7_screen3);
        field->setFocus();
        field->setText(other);
        QTest::keyClick(field, Qt::Key_Tab);
        QTRY_COMPARE(Cell(view, 0xF000), QStringLiteral("11"));
        QCOMPARE(Cell(view, 0xE000), QString());
        QCOMPARE(view->windowTitle(), QStringLiteral("ST7 Zelvane - Flash image: other.s19"));
        st7_screen3->hide();
        QVERIFY(view->isVisible());
    }

    void goToAddressAndCopyGiveTheExactBytes()
    {
        const QString path = fixture_.StartDir() + QStringLiteral("/image.s19");
        // 0xE00E and 0xE00F get FF and AA, 0xE010 gets nothing and 0xE011 gets 01. The first two
        // are the last cells of one row and the others the first cells of the next.
        WriteBytes(path, "S105E00EFFAA63\nS104E0110109\n");
        TImageView *view = OpenFlashView(path);
        QVERIFY(view);
        auto *table = Find<QTableView>(view, "HexTable");
        auto *address = Find<QLineEdit>(view, "AddressEdit");
        QTest::keyClicks(address, QStringLiteral("0xe00e"));
        QTest::keyClick(address, Qt::Key_Return);
        QCOMPARE(Model(view)->Address(table->currentIndex()), std::uint32_t(0xE00E));
        QVERIFY(table->hasFocus());

        // From 0xE00E to 0xE011 across a line: FF, AA, a gap, 01.
        table->selectionModel()->select(
            QItemSelection(Model(view)->IndexOf(0xE00E), Model(view)->IndexOf(0xE00F)),
            QItemSelectionModel::ClearAndSelect);
        // A QItemSelection covers a rectangle of cells, so a range that runs over a line end takes
        // two. Select adds the second, where ClearAndSelect would drop the first.
        table->selectionModel()->select(
            QItemSelection(Model(view)->IndexOf(0xE010), Model(view)->IndexOf(0xE011)),
            QItemSelectionModel::Select);
        QApplication::clipboard()->clear();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("FF AA\n-- 01"));

        address->clear();
        // 0x1000 is no flash address of this device, so the current cell stays at 0xE00E and the
        // label says why. The $ prefix is read as hexadecimal, like 0x.
        QTest::keyClicks(address, QStringLiteral("$1000"));
        QTest::keyClick(address, Qt::Key_Return);
        QCOMPARE(Model(view)->Address(table->currentIndex()), std::uint32_t(0xE00E));
        QCOMPARE(Find<QLabel>(view, "RegionLabel")->text(),
                 QStringLiteral("0x1000 is neither in the device's memory nor in the image"));
    }

    void theMapTellsRegionsAndMovesTheBytesThere()
    {
        const QString path = fixture_.StartDir() + QStringLiteral("/image.hex");
        WriteBytes(path, ":01F00000AA65\n:00000001FF\n");
        TImageView *view = OpenFlashView(path);
        QVERIFY(view);
        auto *map = Find<TMemoryMapView>(view, "MemoryMap");
        auto *told = Find<QLabel>(view, "RegionLabel");
        auto *table = Find<QTableView>(view, "HexTable");
        // One byte at 0xF000 cuts the 8192 bytes of flash into three: 4096 unused, 1 of image and
        // 4095 unused.
        QCOMPARE(map->Regions().size(), std::size_t(3));

        // A region one byte wide in 8 KB can still be clicked.
        QTest::mouseClick(map, Qt::LeftButton, {}, map->RegionRect(1).center());
        QCOMPARE(told->text(), QStringLiteral("0xF000, 1 byte, image"));
        QCOMPARE(Model(view)->Address(table->currentIndex()), std::uint32_t(0xF000));

        map->setFocus();
        QTest::keyClick(map, Qt::Key_Right);
        QCOMPARE(told->text(), QStringLiteral("0xF001\u20130xFFFF, 4095 bytes, unused"));
        QTest::keyClick(map, Qt::Key_Return);
        QCOMPARE(Model(view)->Address(table->currentIndex()), std::uint32_t(0xF001));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(map);
        // The name follows the region picked last, while the description lists them all. The
        // interrupt vectors get a line of their own there, although they lie within the last
        // unused region.
        QCOMPARE(accessible->text(QAccessible::Name),
                 QStringLiteral("Memory map: 0xF001\u20130xFFFF, 4095 bytes, unused"));
        QCOMPARE(accessible->text(QAccessible::Description),
                 QStringLiteral("0xE000\u20130xEFFF, 4096 bytes, unused\n0xF000, 1 byte, image\n"
                                "0xF001\u20130xFFFF, 4095 bytes, unused\n"
                                "0xFFE0\u20130xFFFF, interrupt vectors"));
    }

    // A profile's serial field is marked where it says, in flash or EEPROM: the bytes of the
    // field and no others get the serial's background, blank cells included, and the map
    // names the field for screen readers and moves the bytes there when it is clicked.
    void theSerialFieldIsMarkedWhereTheProfileSaysIt_data()
    {
        QTest::addColumn<QByteArray>("serial");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<unsigned>("first");
        QTest::addColumn<unsigned>("last");
        // Size=4 from 0xE011 gives 0xE011 to 0xE014. The flash image written below ends at 0xE013,
        // so the field's last cell is blank and still has to be marked.
        QTest::addRow("flash, over the image and past it")
            << QByteArray("Memory=Flash\r\nAddress=0xE011\r\nFormat=LE\r\nSize=4\r\n") << "Button8"
            << "FlashView" << 0xE011u << 0xE014u;
        // Six characters from 0x10F0 end at 0x10F5. The EEPROM image holds only 0x1000 and 0x1001,
        // so this field is blank throughout.
        QTest::addRow("EEPROM, as characters")
            << QByteArray("Memory=EEPROM\r\nAddress=0x10F0\r\nFormat=DEC\r\nSize=6\r\n")
            << "Button9"
            << "EEPROMView" << 0x10F0u << 0x10F5u;
    }
    void theSerialFieldIsMarkedWhereTheProfileSaysIt()
    {
        QFETCH(QByteArray, serial);
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(unsigned, first);
        QFETCH(unsigned, last);
        const QString dir = fixture_.StartDir();
        WriteBytes(dir + QStringLiteral("/flash.s19"), "S107E01001020304FE\n");
        WriteBytes(dir + QStringLiteral("/eeprom.s19"), "S10510001122B7\n");
        const QByteArray folder = dir.toUtf8();
        WriteBytes(dir + QStringLiteral("/job.zvp"),
                   "[Details]\r\nDeviceName=ST7FLITE39F2\r\nFlashFile=" + folder +
                       "/flash.s19\r\nEEPROMFile=" + folder +
                       "/eeprom.s19\r\nOptionBytes=64749\r\n[Serial]\r\n" + serial + "Start=1\r\n");
        QVERIFY(st7_screen1->OpenProfile(dir + QStringLiteral("/job.zvp")));
        st7_screen3->show();
        Click(Button(st7_screen3, qPrintable(button)));
        auto *view = qobject_cast<TImageView *>(TopLevelWindow(qPrintable(window)));
        QVERIFY(view);
        QTRY_VERIFY(Find<QLabel>(view, "SummaryLabel")->text() != QStringLiteral("Reading..."));

        THexModel *model = Model(view);
        const QColor fill = SerialFill(view->palette());
        std::set<std::uint32_t> marked;
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < THexModel::TextColumn; ++column) {
                const QModelIndex index = model->index(row, column);
                // A cell without a background gives an invalid colour here, which doesn't equal
                // the fill.
                if (model->data(index, Qt::BackgroundRole).value<QColor>() == fill)
                    marked.insert(*model->Address(index));
            }
        std::set<std::uint32_t> field;
        for (std::uint32_t a = first; a <= last; ++a)
            field.insert(a);
        QCOMPARE(marked, field);

        const QString text = BytesToText(SerialFieldText(TAddressRange{first, last}));
        auto *map = Find<TMemoryMapView>(view, "MemoryMap");
        QVERIFY(QAccessible::queryAccessibleInterface(map)
                    ->text(QAccessible::Description)
                    .endsWith(QLatin1Char('\n') + text));
        QTest::mouseClick(map, Qt::LeftButton, {}, map->SerialRect().center());
        QCOMPARE(Find<QLabel>(view, "RegionLabel")->text(), text);
        auto *table = Find<QTableView>(view, "HexTable");
        QCOMPARE(model->Address(table->currentIndex()), std::uint32_t(first));
        // As painted: the selection over the field's first byte, the field's colour after it.
        QVERIFY(QTest::qWaitForWindowExposed(view));
        const QImage painted = table->viewport()->grab().toImage();
        // Reads a pixel just inside the cell's top left corner, away from the digits, so that it
        // gives the background. The three cells read lie in one row, which the click has brought
        // into view.
        const auto corner = [&](std::uint32_t address) {
            return painted.pixelColor(table->visualRect(model->IndexOf(address)).topLeft() +
                                      QPoint(1, 1));
        };
        QCOMPARE(corner(first), view->palette().color(QPalette::Active, QPalette::Highlight));
        QCOMPARE(corner(first + 1), fill);
        QCOMPARE(corner(last + 1), view->palette().color(QPalette::Base));
    }

  private:
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestImageView)
#include "test_image_view.moc"
