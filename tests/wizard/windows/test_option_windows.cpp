/*
 * Drives the two option windows of the wizard with simulated mouse and keyboard input and checks
 * what they show, what they store and which option bytes result. A typical test shows the first
 * window for a named device, clicks its controls, then presses Next and compares the shared
 * st7_screen1->Params or the encoded option word. The windows are reached through global pointers,
 * so the fixture has to be started before a control is looked up. Choices live in the controls
 * until Next copies them to Params, and several tests turn on that difference between shown and
 * stored state.
 */
#include "WizardFixture.h"

#include "core/option_word.h"
#include "job/profile.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/RadioGroup.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <functional>

namespace
{

// The members are looked up when the struct is constructed, so st7_screen5 must exist by then. It
// holds plain pointers and owns no control, which is why a temporary such as
// TOptionWindow1().CheckBox1 yields a pointer that stays usable after the temporary is gone.
struct TOptionWindow1 {
    TRadioGroup *RadioGroup3 = Find<TRadioGroup>(st7_screen5, "RadioGroup3");
    QComboBox *ComboBox1 = Find<QComboBox>(st7_screen5, "ComboBox1");
    QCheckBox *CheckBox1 = Find<QCheckBox>(st7_screen5, "CheckBox1");
    QCheckBox *CheckBox2 = Find<QCheckBox>(st7_screen5, "CheckBox2");
    QCheckBox *CheckBox3 = Find<QCheckBox>(st7_screen5, "CheckBox3");
    QLabel *Label1 = Find<QLabel>(st7_screen5, "Label1");
    QLabel *Label2 = Find<QLabel>(st7_screen5, "Label2"); // option bytes
    QLabel *Label3 = Find<QLabel>(st7_screen5, "Label3"); // read-out protection notice
    QLabel *Label4 = Find<QLabel>(st7_screen5, "Label4");
};

// The same kind of lookup for st7_screen6. Object names repeat between the windows with other
// roles: the option bytes line is Label3 here but Label2 in the first window.
struct TOptionWindow2 {
    TRadioGroup *RadioGroup1 = Find<TRadioGroup>(st7_screen6, "RadioGroup1");
    TRadioGroup *RadioGroup2 = Find<TRadioGroup>(st7_screen6, "RadioGroup2");
    QLabel *Label1 = Find<QLabel>(st7_screen6, "Label1");
    QLabel *Label2 = Find<QLabel>(st7_screen6, "Label2");
    QLabel *Label3 = Find<QLabel>(st7_screen6, "Label3"); // option bytes
};

// Items are found by object name, the group's name plus the zero-based index, so item 1 of
// RadioGroup3 is "RadioGroup3_1". An index with no such button gives null, which Click reports but
// a direct call on the result would not survive.
QRadioButton *Item(TRadioGroup *group, int index)
{
    return group->findChild<QRadioButton *>(
        QStringLiteral("%1_%2").arg(group->objectName()).arg(index));
}

// Clicks a button on its face, or a check box or radio item on its mark.
void Click(QAbstractButton *button)
{
    // A failed QVERIFY in a helper returns from the helper only. The test is marked as failed, yet
    // the calling test function carries on with its next statement.
    QVERIFY(button);
    // Check boxes and radio buttons react only within the area of their mark and text, so the
    // centre of a wide one can miss. The click goes 7 pixels from the left edge at half height
    // instead, while push buttons are hit in the middle.
    const bool marked = button->isCheckable() && !qobject_cast<QPushButton *>(button);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      marked ? QPoint(7, button->height() / 2) : button->rect().center());
}

// Option window 1 as the device window leaves it: the device chosen, the window shown.
void ShowOptionWindow1(const std::string &device)
{
    // The device has to be set before the window is shown, because the port C rule and the option
    // bytes are brought up to date for the device on showing.
    st7_screen1->Params.DeviceName = device;
    st7_screen1->hide();
    // show() does nothing on a window that is already visible. Hiding first makes a second call
    // within one test a real new showing, which the tests that switch devices depend on.
    st7_screen5->hide();
    st7_screen5->show();
    QVERIFY(QTest::qWaitForWindowExposed(st7_screen5));
}

// What a screen reader announces for a control: the label it is labelled by, or its own name.
QString SpokenName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    // Without an interface the result is an empty string, so a comparison with the expected name
    // fails instead of crashing.
    if (!accessible)
        return QString();
    // A label related to the control takes precedence over the control's own name. ComboBox1 is
    // therefore announced as "Security Features:", the text of Label4, while CheckBox1 has no such
    // label and falls back to its own text.
    const auto labels = accessible->relations(QAccessible::Label);
    return labels.isEmpty() ? accessible->text(QAccessible::Name)
                            : labels.first().first->text(QAccessible::Name);
}

} // namespace

class TestOptionWindows : public QObject
{
    Q_OBJECT
  private slots:
    // Qt Test runs init before each test function and each data row, and cleanup after it even
    // when the test failed, so choices made in one test do not carry over to the next.
    void init() { fixture_.Start(); }
    void cleanup()
    {
        // The windows are hidden while they are still there, before the fixture is stopped.
        for (TWizardForm *form : ChainOfWindows())
            form->hide();
        fixture_.Stop();
    }

    void windowsOfferTheOptionWordsItemsAndStartFromItsInitialChoices()
    {
        TOptionWindow1 one;
        QCOMPARE(one.RadioGroup3->title(), QStringLiteral("Port C Interrupts"));
        QCOMPARE(one.RadioGroup3->items(), QStringList({"PC5-PC0 on INT0", "PC5-PC0 on INT1"}));
        QCOMPARE(one.RadioGroup3->itemIndex(), 0);
        QCOMPARE(one.ComboBox1->count(), 2);
        QCOMPARE(one.ComboBox1->itemText(0), QStringLiteral("No Security"));
        QCOMPARE(one.ComboBox1->itemText(1), QStringLiteral("No Further Read/Write"));
        QCOMPARE(one.ComboBox1->currentIndex(), 0);
        QCOMPARE(one.CheckBox1->text(), QStringLiteral("Reset on Entering HALT"));
        QCOMPARE(one.CheckBox2->text(), QStringLiteral("Clock Filter Enabled"));
        QCOMPARE(one.CheckBox3->text(), QStringLiteral("Hardware Watchdog Enabled"));
        for (QCheckBox *box : {one.CheckBox1, one.CheckBox2, one.CheckBox3})
            QVERIFY(!box->isChecked());
        QCOMPARE(one.Label1->text(), QStringLiteral("Selecting the Port interrupts"));
        QCOMPARE(one.Label4->text(), QStringLiteral("Security Features:"));
        QVERIFY(one.Label4->alignment() & Qt::AlignRight);

        TOptionWindow2 two;
        QCOMPARE(two.Label1->text(), QStringLiteral("Select your prefered Oscillator settings"));
        QCOMPARE(two.Label2->text(),
                 QStringLiteral("Select your prefered Low Voltage detection levels"));
        QCOMPARE(two.RadioGroup1->title(), QStringLiteral("Oscillator Selection"));
        QCOMPARE(two.RadioGroup1->size(), QSize(265, 129));
        QCOMPARE(two.RadioGroup1->items(),
                 QStringList({"External Clock (Stand-by)", "Internal RC", "External RC",
                              "Low Speed Resonator", "Medium-low Speed Resonator",
                              "Medium-high Speed Resonator", "High Speed Resonator"}));
        QCOMPARE(two.RadioGroup1->itemIndex(), 1);
        QCOMPARE(two.RadioGroup2->title(), QStringLiteral("Low Voltage Detection Selection"));
        QCOMPARE(two.RadioGroup2->size(), QSize(265, 73));
        QCOMPARE(two.RadioGroup2->items(),
                 QStringList({"LVD Off", "Highest Voltage Threshold (Vdd~5V)",
                              "Medium Voltage Threshold (Fosc<=16MHz)",
                              "Lowest Voltage Threshold (Fosc<=8MHz)"}));
        QCOMPARE(two.RadioGroup2->itemIndex(), 0);

        // Every control inside the content column and clear of the button row.
        for (QWidget *form :
             {static_cast<QWidget *>(st7_screen5), static_cast<QWidget *>(st7_screen6)}) {
            // Only direct children are measured, since geometry() is relative to the parent: radio
            // buttons inside a group would report coordinates of the group, not of the content
            // column.
            for (QWidget *control : form->findChild<QWidget *>("content")->findChildren<QWidget *>(
                     QString(), Qt::FindDirectChildrenOnly)) {
                const QRect area = control->geometry();
                // QRect::right() is left plus width minus one. A group at 168 with the full width
                // of 265 ends at 432, just inside the limit of 433, and bottom() counts the same
                // way.
                QVERIFY2(area.left() >= 168 && area.right() < 168 + 265 && area.top() >= 8 &&
                             area.bottom() < 272,
                         qPrintable(control->objectName()));
            }
        }
    }

    void initialChoicesPassedWithNextGiveTheDefaultOptionWord()
    {
        ShowOptionWindow1("ST7FLITE39F2");
        // These values are put into Params behind the window's back, after it was shown. The
        // untouched controls must overwrite them on Next, so the word is FCED only if both windows
        // store every one of these choices, unchanged ones included.
        st7_screen1->Params.ReadOutProtection = 1;
        st7_screen1->Params.ClockFilter = 1;
        st7_screen1->Params.Oscillator = 6;
        Click(st7_screen5->Button2);
        QVERIFY(st7_screen6->isVisible());
        QVERIFY(!st7_screen5->isVisible());
        Click(st7_screen6->Button2);
        QVERIFY(st7_screen8->isVisible());
        QVERIFY(!st7_screen6->isVisible());
        QCOMPARE(EncodeOptionBytes(st7_screen1->Params), std::uint16_t(0xFCED));
    }

    void choicesMadeWithMouseAndKeyboardAreStoredOnNext()
    {
        ShowOptionWindow1("ST7FLITE39F2");
        TOptionWindow1 one;
        Click(Item(one.RadioGroup3, 1));
        // The key press needs the focus on the combo box; Down then moves from entry 0 to entry 1.
        one.ComboBox1->setFocus();
        QTest::keyClick(one.ComboBox1, Qt::Key_Down);
        QCOMPARE(one.ComboBox1->currentText(), QStringLiteral("No Further Read/Write"));
        for (QCheckBox *box : {one.CheckBox1, one.CheckBox2, one.CheckBox3})
            Click(box);
        Click(st7_screen5->Button2);

        // A reference, not a copy, so the checks further down see what each later Next stores.
        const TParams &params = st7_screen1->Params;
        // The casts give both sides of QCOMPARE the same type, which it requires, and make a
        // failure print numbers.
        QCOMPARE(int(params.PortCInterrupt), 1);
        QCOMPARE(int(params.ReadOutProtection), 1);
        QCOMPARE(int(params.ResetOnHalt), 1);
        QCOMPARE(int(params.ClockFilter), 1);
        QCOMPARE(int(params.HardwareWatchdog), 1);

        TOptionWindow2 two;
        Click(Item(two.RadioGroup1, 6));
        Click(Item(two.RadioGroup2, 3));
        Click(st7_screen6->Button2);
        QCOMPARE(int(params.Oscillator), 6);
        QCOMPARE(int(params.LowVoltageDetect), 3);
        QCOMPARE(EncodeOptionBytes(params), std::uint16_t(0xFF02));

        // Unticking and going forward again stores the clear boxes too.
        Click(st7_screen8->Button3);
        Click(st7_screen6->Button3);
        // The box was ticked earlier and Back kept it so, hence this click clears it. CheckBox1 is
        // left alone and must still be stored as 1.
        Click(one.CheckBox2);
        Click(st7_screen5->Button2);
        QCOMPARE(int(params.ClockFilter), 0);
        QCOMPARE(int(params.ResetOnHalt), 1);
    }

    void optionBytesFollowEveryChoice()
    {
        ShowOptionWindow1("ST7FLITE39F2");
        TOptionWindow1 one;
        TOptionWindow2 two;
        QCOMPARE(one.Label2->text(), QStringLiteral("Option bytes: FC ED"));
        QVERIFY(!one.Label3->isVisible());

        // The steps are cumulative, so their order matters: each expected value builds on the row
        // before. From FC ED, INT1 sets 02 in the first byte (FE) and protection sets 01 (FF). In
        // the second byte CheckBox1 sets 02 (EF), while CheckBox2 clears 80 (6F) and CheckBox3
        // clears 01 (6E). The last two rows switch protection off and on again to see the notice
        // go and return.
        const struct {
            std::function<void()> Choose;
            const char *Bytes;
            bool Notice;
        } steps[] = {
            {[&] { Click(Item(one.RadioGroup3, 1)); }, "FE ED", false},
            {[&] { one.ComboBox1->setCurrentIndex(1); }, "FF ED", true},
            {[&] { Click(one.CheckBox1); }, "FF EF", true},
            {[&] { Click(one.CheckBox2); }, "FF 6F", true},
            {[&] { Click(one.CheckBox3); }, "FF 6E", true},
            {[&] { one.ComboBox1->setCurrentIndex(0); }, "FE 6E", false},
            {[&] { one.ComboBox1->setCurrentIndex(1); }, "FF 6E", true},
        };
        for (const auto &step : steps) {
            step.Choose();
            QCOMPARE(one.Label2->text(), QStringLiteral("Option bytes: ") + step.Bytes);
            // isVisible() is true only while the window itself is shown too, so the first window
            // has to stay open throughout the loop.
            QCOMPARE(one.Label3->isVisible(), step.Notice);
        }
        QCOMPARE(one.Label3->text(),
                 QStringLiteral("With read-out protection the device's memory can no longer be "
                                "read back until it is erased."));
        // Comparing with the window's own text colour checks that the notice stands out without
        // tying the test to a particular colour.
        QVERIFY(one.Label3->palette().color(QPalette::WindowText) !=
                st7_screen5->palette().color(QPalette::WindowText));

        // Option window 2 builds on the choices of window 1, which "Next >" stores.
        Click(st7_screen5->Button2);
        QCOMPARE(two.Label3->text(), QStringLiteral("Option bytes: FF 6E"));
        // Going from oscillator item 1 to item 6 clears 60 in the second byte, 6E to 0E. Low
        // voltage item 3 then clears 0C, giving 02.
        Click(Item(two.RadioGroup1, 6));
        QCOMPARE(two.Label3->text(), QStringLiteral("Option bytes: FF 0E"));
        Click(Item(two.RadioGroup2, 3));
        QCOMPARE(two.Label3->text(), QStringLiteral("Option bytes: FF 02"));
        Click(st7_screen6->Button2);
        QCOMPARE(EncodeOptionBytes(st7_screen1->Params), std::uint16_t(0xFF02));
        // The upload window's command carries the same two bytes.
        Click(st7_screen8->Button2);
        // text() returns a copy, so stripping the prefix and the space leaves the label itself
        // unchanged. "Option bytes: FF 02" becomes "FF02".
        const QString bytes =
            two.Label3->text().remove(QStringLiteral("Option bytes: ")).remove(' ');
        const QString command = Find<QPlainTextEdit>(st7_screen7, "Memo1")->toPlainText();
        // The spaces on both sides make the match cover the whole RAW argument, so extra digits
        // after the two bytes would fail it.
        QVERIFY2(command.contains(" RAW=050300" + bytes + ' '), qPrintable(command));
        Click(st7_screen7->Button3);

        // And window 1 on those of window 2, also when "< Back" left them unstored.
        Click(st7_screen8->Button3);
        // Params still holds low voltage item 3 from the earlier Next. Had the first window used
        // the stored value it would show FF 02, so FF 0E proves that it takes the current choice
        // in the second window.
        Click(Item(two.RadioGroup2, 0));
        Click(st7_screen6->Button3);
        QCOMPARE(one.Label2->text(), QStringLiteral("Option bytes: FF 0E"));
        // Clearing the watchdog box sets 01 again, 0E to 0F.
        Click(one.CheckBox3);
        QCOMPARE(one.Label2->text(), QStringLiteral("Option bytes: FF 0F"));

        // A device that forces port C shows the bytes the forced choice makes.
        ShowOptionWindow1("ST72F324J6");
        // The ninth character J forces INT0, which takes 02 out of the first byte, FF to FD. The
        // other choices survive the new showing, so the second byte stays 0F.
        QCOMPARE(one.Label2->text(), QStringLiteral("Option bytes: FD 0F"));
    }

    // Over the accessibility interface the line says its bytes, not only what it is.
    void screenReadersHearTheOptionBytes()
    {
        ShowOptionWindow1("ST7FLITE39F2");
        QCOMPARE(
            QAccessible::queryAccessibleInterface(TOptionWindow1().Label2)->text(QAccessible::Name),
            QStringLiteral("Option bytes: FC ED"));
        // With no protection chosen the notice is hidden at this point, yet its description must
        // already be available.
        QCOMPARE(QAccessible::queryAccessibleInterface(TOptionWindow1().Label3)
                     ->text(QAccessible::Description),
                 QStringLiteral("Read-out protection notice"));
        Click(st7_screen5->Button2);
        QCOMPARE(
            QAccessible::queryAccessibleInterface(TOptionWindow2().Label3)->text(QAccessible::Name),
            QStringLiteral("Option bytes: FC ED"));
    }

    void backStoresNothing()
    {
        ShowOptionWindow1("ST7FLITE39F2");
        Click(TOptionWindow1().CheckBox1);
        Click(Item(TOptionWindow1().RadioGroup3, 1));
        Click(st7_screen5->Button3);
        QVERIFY(st7_screen3->isVisible());
        QVERIFY(!st7_screen5->isVisible());
        QCOMPARE(int(st7_screen1->Params.ResetOnHalt), 0);
        QCOMPARE(int(st7_screen1->Params.PortCInterrupt), 0);

        st7_screen3->hide();
        // The second window is opened directly rather than through Next, so the choices made in
        // the first window remain unstored.
        st7_screen6->show();
        Click(Item(TOptionWindow2().RadioGroup1, 0));
        Click(st7_screen6->Button3);
        QVERIFY(st7_screen5->isVisible());
        QCOMPARE(int(st7_screen1->Params.Oscillator), 0);
        // Back discards nothing on screen: the chosen item, and the box ticked in the first window
        // before its own Back, are still there.
        QCOMPARE(TOptionWindow2().RadioGroup1->itemIndex(), 0);
        QVERIFY(TOptionWindow1().CheckBox1->isChecked());
    }

    void securityIsAFixedPickList()
    {
        ShowOptionWindow1("ST7FLITE39F2");
        QComboBox *security = TOptionWindow1().ComboBox1;
        QVERIFY(!security->isEditable());
        QVERIFY(!security->lineEdit());
        security->setFocus();
        QTest::keyClicks(security, "Protect it please");
        // Typing may move the selection by keyboard search, and either entry is acceptable. What
        // counts is that no free text gets in, so the index is then set to 0 to give Next a known
        // value to store.
        QVERIFY(security->currentIndex() == 0 || security->currentIndex() == 1);
        security->setCurrentIndex(0);
        Click(st7_screen5->Button2);
        QCOMPARE(int(st7_screen1->Params.ReadOutProtection), 0);
    }

    // The rows that force a choice start from the opposite one, so the change is visible. In
    // ST72F324BJ6 the ninth character is B and the J comes tenth, so nothing is forced. ST72F324
    // has only eight characters and must leave the group free as well.
    void ninthCharacterOfTheDeviceFixesPortC_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("chosenBefore");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("shown");
        QTest::newRow("J forces INT0") << "ST72F324J6" << 1 << false << 0;
        QTest::newRow("K forces INT1") << "ST72F324K4" << 0 << false << 1;
        QTest::newRow("N forces INT1") << "ST72F334N4" << 0 << false << 1;
        QTest::newRow("other letter keeps INT1") << "ST72F324BJ6" << 1 << true << 1;
        QTest::newRow("other letter keeps INT0") << "ST7FLITEU09" << 0 << true << 0;
        QTest::newRow("lower-case j is no J") << "ST72F324j6" << 1 << true << 1;
        QTest::newRow("eight characters") << "ST72F324" << 1 << true << 1;
        QTest::newRow("no device") << "" << 1 << true << 1;
    }
    void ninthCharacterOfTheDeviceFixesPortC()
    {
        QFETCH(QString, device);
        QFETCH(int, chosenBefore);
        QFETCH(bool, enabled);
        QFETCH(int, shown);

        // The ninth character of this name is 3, which forces nothing, so the group is enabled and
        // the starting choice can be made by a click.
        ShowOptionWindow1("ST7FLITE39F2");
        TRadioGroup *portC = TOptionWindow1().RadioGroup3;
        QVERIFY(portC->isEnabled());
        Click(Item(portC, chosenBefore));
        QCOMPARE(portC->itemIndex(), chosenBefore);

        ShowOptionWindow1(device.toStdString());
        QCOMPARE(portC->isEnabled(), enabled);
        QCOMPARE(portC->itemIndex(), shown);
        // Disabling the group must reach its items too, as they are what the user clicks.
        QCOMPARE(Item(portC, shown)->isEnabled(), enabled);

        // 1 - shown is the other item. For ST72F324K4 the group is locked on 1, so the click on
        // item 0 changes nothing; for ST72F324BJ6 the same click moves the choice to 0.
        Click(Item(portC, 1 - shown));
        QCOMPARE(portC->itemIndex(), enabled ? 1 - shown : shown);
        Click(st7_screen5->Button2);
        // Next stores the shown choice even when the group is disabled, so a forced value reaches
        // Params like one picked by hand.
        QCOMPARE(int(st7_screen1->Params.PortCInterrupt), portC->itemIndex());
    }

    // Leaving a forcing device only enables the group again and does not bring back an earlier
    // choice: K sets item 1, the free device keeps it, and J then moves it to 0.
    void anotherDeviceFreesTheGroupWithTheForcedChoiceKept()
    {
        ShowOptionWindow1("ST72F324K4");
        TRadioGroup *portC = TOptionWindow1().RadioGroup3;
        QVERIFY(!portC->isEnabled());
        QCOMPARE(portC->itemIndex(), 1);
        ShowOptionWindow1("ST7FLITE39F2");
        QVERIFY(portC->isEnabled());
        QCOMPARE(portC->itemIndex(), 1);
        ShowOptionWindow1("ST72F324J6");
        QCOMPARE(portC->itemIndex(), 0);
        QVERIFY(!portC->isEnabled());
    }

    void ruleOverridesTheRestoredPortC_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("J over a saved INT1") << "ST72F324J6" << 1 << 0 << false;
        QTest::newRow("N over a saved INT0") << "ST72F334N4" << 0 << 1 << false;
        QTest::newRow("no rule keeps the saved INT1") << "ST72F321R9" << 1 << 1 << true;
    }
    void ruleOverridesTheRestoredPortC()
    {
        QFETCH(QString, device);
        QFETCH(int, saved);
        QFETCH(int, shown);
        QFETCH(bool, enabled);

        TParams job;
        job.DeviceName = device.toStdString();
        job.FlashFile = "blink.s19";
        job.PortCInterrupt = std::uint8_t(saved);
        // These two values have no port C rule acting on them. They are checked at the end to show
        // that the rule overrides only the port C choice and the rest of the profile is restored.
        job.ResetOnHalt = 1;
        job.Oscillator = 4;
        const QString profile = fixture_.StartDir() + "/job.zvp";
        SaveProfile(profile.toStdString(), job);

        // The file name is queued before the click that opens the profile, so it is ready when the
        // window asks for one.
        TFileDialog::QueueFileName(profile);
        Click(st7_screen1->findChild<QPushButton *>("Button5"));
        QCOMPARE(st7_screen1->Params.DeviceName, job.DeviceName);
        QVERIFY(st7_screen1->isVisible());

        st7_screen1->hide();
        // ShowOptionWindow1 is not used here because it would set DeviceName itself, and the rule
        // has to work with the name loaded from the profile.
        st7_screen5->show();
        TRadioGroup *portC = TOptionWindow1().RadioGroup3;
        QCOMPARE(portC->itemIndex(), shown);
        QCOMPARE(portC->isEnabled(), enabled);
        QVERIFY(TOptionWindow1().CheckBox1->isChecked());
        Click(st7_screen5->Button2);
        // For a forced device the saved value is replaced in Params as well: a saved 1 with
        // ST72F324J6 ends up as 0.
        QCOMPARE(int(st7_screen1->Params.PortCInterrupt), shown);
        QCOMPARE(TOptionWindow2().RadioGroup1->itemIndex(), 4);
    }

    void controlsAreNamedByTheirLabelsAndTabbedTopToBottom()
    {
        ShowOptionWindow1("ST7FLITE39F2");
        TOptionWindow1 one;
        QCOMPARE(SpokenName(one.ComboBox1), QStringLiteral("Security Features:"));
        QCOMPARE(SpokenName(one.CheckBox1), QStringLiteral("Reset on Entering HALT"));
        QCOMPARE(SpokenName(one.RadioGroup3), QStringLiteral("Port C Interrupts"));
        QCOMPARE(QAccessible::queryAccessibleInterface(Item(one.RadioGroup3, 1))
                     ->text(QAccessible::Name),
                 QStringLiteral("PC5-PC0 on INT1"));

        // Key events and focusWidget() depend on the window being active, so the test waits for
        // that before it sets the focus.
        QApplication::setActiveWindow(st7_screen5);
        QVERIFY(QTest::qWaitForWindowActive(st7_screen5));
        Item(one.RadioGroup3, 0)->setFocus(Qt::TabFocusReason);
        QStringList order{QApplication::focusWidget()->objectName()};
        // Nine Tab presses after the starting control give the ten names compared below.
        // RadioGroup3_1 is not among them because Tab leaves the group as a whole.
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order,
                 QStringList({"RadioGroup3_0", "ComboBox1", "CheckBox1", "CheckBox2", "CheckBox3",
                              "Button4", "Button6", "Button3", "Button2", "Button1"}));

        // The arrow keys move the choice inside a group.
        Item(TOptionWindow1().RadioGroup3, 0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(one.RadioGroup3->itemIndex(), 1);
    }

  private:
    // One fixture object serves the whole class; init and cleanup start and stop it around each
    // test.
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestOptionWindows)

#include "test_option_windows.moc"
