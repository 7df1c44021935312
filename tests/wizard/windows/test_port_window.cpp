/*
 * Drives the port window, st7_screen8, with simulated mouse clicks and key presses, and checks
 * what its controls show against what PortTiming() reports. QtTest calls init and cleanup around
 * each test, so the fixture is started and stopped every time. A test first brings the window up
 * with ShowPortWindow, because typing and tabbing need an active window with the focus. It then
 * acts through TypeOnTime, Click or plain key events. Reading both the text and PortTiming()
 * matters, since the two can differ: a lone "-" stays in the box but counts as 0.
 */
#include "WizardFixture.h"

#include "job/profile.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/RadioGroup.h"
#include "wizard/controls/SpinEdit.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace
{

TSpinEdit *OnTime()
{
    return Find<TSpinEdit>(st7_screen8, "SpinEdit1");
}
TRadioGroup *Ports()
{
    return Find<TRadioGroup>(st7_screen8, "RadioGroup1");
}

// The buttons are named by a zero-based index, so Port(2) finds "RadioGroup1_2", the button for
// LPT 3.
QRadioButton *Port(int index)
{
    return Find<QRadioButton>(st7_screen8, qPrintable(QStringLiteral("RadioGroup1_%1").arg(index)));
}

// Goes straight from the first window to the port window instead of clicking through those
// between. A QVERIFY that fails in a helper returns only from the helper: the test is marked as
// failed, but the caller runs on.
void ShowPortWindow()
{
    st7_screen1->hide();
    st7_screen8->show();
    QApplication::setActiveWindow(st7_screen8);
    QVERIFY(QTest::qWaitForWindowActive(st7_screen8));
}

// Types into the on-time box as a user does: click into it, select what is there, type.
void TypeOnTime(const QString &text)
{
    QTest::mouseClick(OnTime(), Qt::LeftButton, {}, QPoint(8, OnTime()->height() / 2));
    QVERIFY(OnTime()->hasFocus());
    // Select all and delete come before the typing, so that an empty text works too: keyClicks
    // then sends nothing and the box is left empty, not with its old value.
    QTest::keyClick(OnTime(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(OnTime(), Qt::Key_Delete);
    QTest::keyClicks(OnTime(), text);
}

void Click(QAbstractButton *button)
{
    // Buttons often come from a lookup by name, which gives null when nothing matches. The check
    // turns that into a test failure before the click.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestPortWindow : public QObject
{
    Q_OBJECT
  private slots:
    void init() { fixture_.Start(); }
    void cleanup()
    {
        // Tests end on different windows, so the whole chain is hidden, not just the port window,
        // before the fixture stops.
        for (TWizardForm *form : ChainOfWindows())
            form->hide();
        fixture_.Stop();
    }

    void windowStartsAtLpt1OneSecondAndAHiddenResetDelayOf25()
    {
        ShowPortWindow();
        QCOMPARE(Find<QLabel>(st7_screen8, "Label1")->text(),
                 QStringLiteral("Select the parallel port that you require"));
        QCOMPARE(Find<QLabel>(st7_screen8, "Label2")->text(),
                 QStringLiteral("Select the amount of time you wish the zelvane to stay on after "
                                "an error is reported"));
        QCOMPARE(Find<QLabel>(st7_screen8, "Label3")->text(), QStringLiteral("seconds"));
        QCOMPARE(Ports()->items(), QStringList({"LPT 1", "LPT 2", "LPT 3"}));
        QCOMPARE(Ports()->itemIndex(), 0);
        QVERIFY(Ports()->title().isEmpty());
        QCOMPARE(Ports()->geometry(), QRect(176, 40, 73, 89));
        QCOMPARE(Find<QLabel>(st7_screen8, "Label2")->width(), 249);
        QCOMPARE(OnTime()->text(), QStringLiteral("1"));
        QCOMPARE(OnTime()->maxLength(), 3);
        QCOMPARE(OnTime()->minValue(), 0);
        QCOMPARE(OnTime()->maxValue(), 63);

        // These three controls exist but stay out of sight. Their texts and limits are still
        // checked below because the hidden delay of 25 is part of what PortTiming() returns.
        for (const char *hidden : {"Label5", "SpinEdit2", "Label4"})
            QVERIFY2(!Find<QWidget>(st7_screen8, hidden)->isVisible(), hidden);
        QCOMPARE(Find<QLabel>(st7_screen8, "Label5")->text(),
                 QStringLiteral("Select the delay that is required after a reset condition"));
        QCOMPARE(Find<QLabel>(st7_screen8, "Label4")->text(), QStringLiteral("microseconds"));
        auto *resetDelay = Find<TSpinEdit>(st7_screen8, "SpinEdit2");
        QCOMPARE(resetDelay->text(), QStringLiteral("25"));
        QCOMPARE(resetDelay->minValue(), 2);
        QCOMPARE(resetDelay->maxValue(), 85);

        // Read with nothing touched, so these are the values a job gets when the user only passes
        // through the window. PortIndex counts from zero: 0 is LPT 1.
        const TPortTiming timing = st7_screen8->PortTiming();
        QCOMPARE(timing.PortIndex, 0);
        QCOMPARE(timing.ErrorOnTime, 1);
        QCOMPARE(timing.ResetDelay, 25);

        // The one window that can be resized; its controls stay where they are.
        QVERIFY(st7_screen8->minimumSize() != st7_screen8->maximumSize());
        st7_screen8->resize(600, 400);
        QCOMPARE(Ports()->geometry(), QRect(176, 40, 73, 89));
        st7_screen8->resize(437, 301);
    }

    // Each row gives the keys typed, the text left in the box once the focus has gone, and the
    // number PortTiming() then reports. Text that is no whole number is left as it is and counts
    // as 0.
    void onTimeIsPulledIntoRangeWhenTheFocusLeaves_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("onTime");
        QTest::newRow("999 leaves the most the byte carries") << "999"
                                                              << "63" << 63;
        QTest::newRow("64") << "64"
                            << "63" << 63;
        QTest::newRow("63 in range") << "63"
                                     << "63" << 63;
        QTest::newRow("0 in range") << "0"
                                    << "0" << 0;
        QTest::newRow("below range") << "-5"
                                     << "0" << 0;
        QTest::newRow("plus sign") << "+7"
                                   << "+7" << 7;
        // The box holds three characters, so the 4 is dropped; the remaining 123 is above 63 and
        // is pulled down to it.
        QTest::newRow("four digits stop at three") << "1234"
                                                   << "63" << 63;
        // Only the x is refused. The digits on either side of it go in, which makes 12.
        QTest::newRow("letters are refused") << "1x2"
                                             << "12" << 12;
        QTest::newRow("empty stays empty") << ""
                                           << "" << 0;
        QTest::newRow("a lone sign reads as the lower bound") << "-"
                                                              << "-" << 0;
        QTest::newRow("a fraction reads as the lower bound") << "2.5"
                                                             << "2.5" << 0;
    }
    void onTimeIsPulledIntoRangeWhenTheFocusLeaves()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, onTime);

        ShowPortWindow();
        TypeOnTime(typed);
        // "Next >" takes the focus first, as a click does.
        Click(st7_screen8->Button2);
        QVERIFY(st7_screen7->isVisible());
        QVERIFY(!st7_screen8->isVisible());
        // The port window is hidden by now but keeps its state, so its text and timing can still
        // be read.
        QCOMPARE(OnTime()->text(), shown);
        QCOMPARE(st7_screen8->PortTiming().ErrorOnTime, onTime);
    }

    void tabbingOutAlsoPullsTheOnTimeIntoRange()
    {
        ShowPortWindow();
        TypeOnTime("200");
        // While the box has the focus, 200 stands even though it is out of range. The correction
        // belongs to losing the focus, not to typing.
        QCOMPARE(OnTime()->text(), QStringLiteral("200"));
        QTest::keyClick(OnTime(), Qt::Key_Tab);
        QVERIFY(!OnTime()->hasFocus());
        QCOMPARE(OnTime()->text(), QStringLiteral("63"));
    }

    void arrowsStepByOneWithinTheRange()
    {
        ShowPortWindow();
        TypeOnTime("61");
        QTest::keyClick(OnTime(), Qt::Key_Up);
        QCOMPARE(OnTime()->text(), QStringLiteral("62"));
        // The first of these three presses goes from 62 to 63; the other two must leave it there
        // and not wrap round to 0.
        QTest::keyClick(OnTime(), Qt::Key_Up);
        QTest::keyClick(OnTime(), Qt::Key_Up);
        QTest::keyClick(OnTime(), Qt::Key_Up);
        QCOMPARE(OnTime()->text(), QStringLiteral("63"));
        TypeOnTime("1");
        QTest::keyClick(OnTime(), Qt::Key_Down);
        QCOMPARE(OnTime()->text(), QStringLiteral("0"));
        QTest::keyClick(OnTime(), Qt::Key_Down);
        QCOMPARE(OnTime()->text(), QStringLiteral("0"));

        // From an empty box the first step up starts at the lower bound.
        TypeOnTime("");
        // The empty box counts as 0, so one step gives 1. PortTiming() is read here with no click
        // or Tab in between, so it follows the text without waiting for the focus to leave.
        QTest::keyClick(OnTime(), Qt::Key_Up);
        QCOMPARE(OnTime()->text(), QStringLiteral("1"));
        QCOMPARE(st7_screen8->PortTiming().ErrorOnTime, 1);
    }

    void portAndTimeSurviveGoingBackAndForthAndAProfileLoad()
    {
        ShowPortWindow();
        Click(Port(2));
        QCOMPARE(Ports()->itemIndex(), 2);
        TypeOnTime("12");
        // Button3 goes back and Button2 goes on. The port window is left once in each direction,
        // to st7_screen6 and to st7_screen7, and returned to both times.
        Click(st7_screen8->Button3);
        QVERIFY(st7_screen6->isVisible());
        QVERIFY(!st7_screen8->isVisible());
        Click(st7_screen6->Button2);
        QVERIFY(st7_screen8->isVisible());
        Click(st7_screen8->Button2);
        Click(st7_screen7->Button3);
        QVERIFY(st7_screen8->isVisible());

        // The profile gets only a device name. Loading it must replace the job but leave the port
        // and times alone, as they belong to the window and not to the job.
        TParams job;
        job.DeviceName = "ST7FLITE39F2";
        const QString profile = fixture_.StartDir() + "/job.zvp";
        SaveProfile(profile.toStdString(), job);
        st7_screen8->hide();
        st7_screen1->show();
        // The file name is queued before the click, because the dialog that needs it opens while
        // the click is being handled.
        TFileDialog::QueueFileName(profile);
        Click(st7_screen1->findChild<QPushButton *>("Button5"));
        // Proves that the profile really was loaded; without this, the unchanged timing below
        // would show nothing.
        QCOMPARE(st7_screen1->Params.DeviceName, job.DeviceName);

        const TPortTiming timing = st7_screen8->PortTiming();
        QCOMPARE(timing.PortIndex, 2);
        QCOMPARE(timing.ErrorOnTime, 12);
        QCOMPARE(timing.ResetDelay, 25);
    }

    void arrowKeysMoveThePortAndTabFollowsTheColumn()
    {
        ShowPortWindow();
        Port(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Port(0), Qt::Key_Down);
        QCOMPARE(Ports()->itemIndex(), 1);
        QVERIFY(Port(1)->hasFocus());

        // The list starts with the widget that has the focus, so six Tabs make seven names. The
        // radio group is a single Tab stop: LPT 1 and LPT 3 do not appear.
        QStringList order{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, QStringList({"RadioGroup1_1", "SpinEdit1", "Button4", "Button6", "Button3",
                                     "Button2", "Button1"}));
        // The next Tab closes the circle and lands on the checked button, Port(1), not on the
        // first of the group.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(Port(1)->hasFocus());
    }

    void controlsAreAnnouncedByTheirLabels()
    {
        // Returns the name that a screen reader is given. The group has no title of its own, so
        // its name has to come from the label beside it, while a radio button is named by its own
        // text.
        const auto spoken = [](QWidget *widget) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            return accessible->text(QAccessible::Name);
        };
        QCOMPARE(spoken(OnTime()), QStringLiteral("Select the amount of time you wish the zelvane "
                                                  "to stay on after an error is reported"));
        QCOMPARE(spoken(Ports()), QStringLiteral("Select the parallel port that you require"));
        QCOMPARE(spoken(Port(1)), QStringLiteral("LPT 2"));
    }

  private:
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestPortWindow)

#include "test_port_window.moc"
