#include "WizardFixture.h"

#include "wizard/controls/RadioGroup.h"
#include "wizard/controls/SpinEdit.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/WizardJob.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>

// A window made on its own with a job, no wizard around it: it shows and changes that job
// only, and makes no other window.
class TestWindowAlone : public QObject
{
    Q_OBJECT

    TParams params_;
    std::string startDir_ = QDir::currentPath().toStdString();

    static void ExpectNoWizard()
    {
        QCOMPARE(st7_screen1, nullptr);
        QCOMPARE(st7_screen8, nullptr);
        QCOMPARE(st7_screen6, nullptr);
    }

  private slots:
    void init() { params_ = TParams(); }

    void uploadWindowComposesItsCommandFromTheJobsPort()
    {
        params_.DeviceName = "ST7FLITE39F2";
        TWizardJob job(params_, startDir_);
        job.Port = TPortTiming{2, 7, 30};
        Tst7_screen7 window(job);
        window.show();
        const QString command = Find<QPlainTextEdit>(&window, "Memo1")->toPlainText();
        for (const char *part : {"LPT=02 ", "DEVICE=ST7FLITE39F2 ", "RAW=11015A ", "RAW=0F011C "})
            QVERIFY2(command.contains(QLatin1String(part)), qPrintable(command));
        window.hide();
        ExpectNoWizard();
    }

    // The upload window may be shown while the port window still has a half-typed value: the
    // job follows every keystroke.
    void portWindowKeepsTheJobsPortAsItsControlsChange()
    {
        TWizardJob job(params_, startDir_);
        Tst7_screen8 window(job);
        QCOMPARE(job.Port.ErrorOnTime, TPortTiming().ErrorOnTime);
        window.show();
        Find<TRadioGroup>(&window, "RadioGroup1")->setItemIndex(2);
        auto *onTime = Find<TSpinEdit>(&window, "SpinEdit1");
        onTime->setFocus();
        QTest::keyClick(onTime, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(onTime, "9");
        QCOMPARE(job.Port.PortIndex, 2);
        QCOMPARE(job.Port.ErrorOnTime, 9);
        window.hide();
        ExpectNoWizard();
    }

    // The bytes come from both option windows' choices, which the job carries; window 2 is
    // not there, and a choice made here is kept in the job for it.
    void optionWindowShowsTheBytesOfTheChoicesItIsHanded()
    {
        TWizardJob job(params_, startDir_);
        job.OptionChoices.ReadOutProtection = 1;
        job.OptionChoices.Oscillator = 0;
        Tst7_screen5 window(job);
        window.show();
        QCOMPARE(Find<QLabel>(&window, "Label2")->text(), QStringLiteral("Option bytes: FD FD"));
        QVERIFY(Find<QLabel>(&window, "Label3")->isVisible());
        Find<QCheckBox>(&window, "CheckBox3")->click();
        QCOMPARE(int(job.OptionChoices.HardwareWatchdog), 1);
        QCOMPARE(int(job.OptionChoices.Oscillator), 0);
        QCOMPARE(int(params_.HardwareWatchdog), 0); // stored only by "Next >"
        window.hide();
        ExpectNoWizard();
    }
};

ZV_WINDOW_TEST_MAIN(TestWindowAlone)
#include "test_window_alone.moc"
