#include "WizardFixture.h"

#include "core/option_word.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/SerialDialog.h"
#include "wizard/windows/WizardForm.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QtTest>

// Enter on any control of a window presses the window's forward button and never changes a
// choice, under Fusion as under the themes of GNOME-like desktops, which let Enter tick, pick
// and open as Space does. The same program runs three times (see CMakeLists.txt): plain, with
// the GTK platform theme, and on a GNOME desktop.

namespace
{

// What a control shows as its choice, to compare before and after Enter.
QString Choice(QWidget *control)
{
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return QString::number(combo->currentIndex());
    if (auto *list = qobject_cast<QListWidget *>(control))
        return QString::number(list->currentRow());
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
        return spin->text();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    return QString();
}

// A radio item of the group that is not chosen: Enter must not choose it.
QWidget *UnchosenItem(QWidget *group)
{
    for (QRadioButton *item : group->findChildren<QRadioButton *>())
        if (!item->isChecked())
            return item;
    qFatal("every item of %s is chosen", qPrintable(group->objectName()));
}

bool ThemeTakesEnter()
{
    return !qEnvironmentVariableIsEmpty("ZV_TEST_DESKTOP");
}

} // namespace

class TestEnterKeys : public QObject
{
    Q_OBJECT
    TWizardFixture fixture_;

  private slots:
    void init()
    {
        fixture_.Start();
        auto *devices = Find<QListWidget>(st7_screen2, "ListBox1");
        devices->setCurrentItem(
            devices->findItems(QStringLiteral("ST7FLITE39F2"), Qt::MatchExactly).value(0));
        Find<QLineEdit>(st7_screen3, "Edit1")
            ->setText(SourceFile(QStringLiteral("resources/examples/blink.s19")));
        // The job and every window agree on the initial option word, as the device window's
        // "Next >" leaves them.
        TParams &params = st7_screen1->Params;
        params.DeviceName = "ST7FLITE39F2";
        DecodeOptionBytes(0xFCED, params);
        for (TWizardForm *window :
             {static_cast<TWizardForm *>(st7_screen5), static_cast<TWizardForm *>(st7_screen6)})
            window->ShowSettings(params);
    }
    void cleanup() { fixture_.Stop(); }

    // Without the desktop's theme in force the other cases would prove nothing: a check box
    // of no window of ours shows what the theme does with Enter.
    void themeIsTheOneAskedFor()
    {
        QCheckBox plain(QStringLiteral("plain"));
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QTest::keyClick(&plain, Qt::Key_Return);
        QCOMPARE(plain.isChecked(), ThemeTakesEnter());
    }

    void enterGoesOnAndKeepsTheChoice_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("radioItem");
        QTest::newRow("device list") << "Tst7_screen2"
                                     << "ListBox1" << false;
        QTest::newRow("image field") << "Tst7_screen3"
                                     << "Edit1" << false;
        QTest::newRow("port C radio item") << "Tst7_screen5"
                                           << "RadioGroup3" << true;
        QTest::newRow("security list") << "Tst7_screen5"
                                       << "ComboBox1" << false;
        for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3"})
            QTest::newRow(box) << "Tst7_screen5" << box << false;
        QTest::newRow("oscillator radio item") << "Tst7_screen6"
                                               << "RadioGroup1" << true;
        QTest::newRow("voltage radio item") << "Tst7_screen6"
                                            << "RadioGroup2" << true;
        QTest::newRow("port radio item") << "Tst7_screen8"
                                         << "RadioGroup1" << true;
        QTest::newRow("on-time box") << "Tst7_screen8"
                                     << "SpinEdit1" << false;
    }
    void enterGoesOnAndKeepsTheChoice()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(bool, radioItem);
        const QList<TWizardForm *> chain = ChainOfWindows();
        TWizardForm *form = *std::find_if(chain.begin(), chain.end(), [&](TWizardForm *f) {
            return QLatin1String(f->metaObject()->className()) == window;
        });
        TWizardForm *next = chain.at(chain.indexOf(form) + 1);
        for (TWizardForm *other : chain)
            other->setVisible(other == form);
        // The keys go to the control itself: no window manager is needed to activate the window.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QWidget *target = form->findChild<QWidget *>(control);
        QVERIFY(target);
        if (radioItem)
            target = UnchosenItem(target);
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(target))
            target = spin->findChild<QLineEdit *>();
        target->setFocus(Qt::TabFocusReason);
        const QString before = Choice(target);

        QTest::keyClick(target, Qt::Key_Return);

        QCOMPARE(Choice(target), before);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{next});
        // Nothing was changed on the way: the option word is still the initial one.
        QCOMPARE(EncodeOptionBytes(st7_screen1->Params), std::uint16_t(0xFCED));
        QVERIFY(TMessageBox::Shown().empty());
    }

    // In a dialog Enter presses its default button, from a check box or a list as well.
    void enterInTheSerialDialogPressesOK_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("check box") << "CheckBox1";
        QTest::newRow("memory list") << "Memory";
    }
    void enterInTheSerialDialogPressesOK()
    {
        QFETCH(QString, control);
        TParams job;
        job.DeviceName = "ST7FLITE39F2";
        TSerialDialog dialog(std::nullopt, fixture_.StartDir().toStdString(), job, "");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget *target = dialog.findChild<QWidget *>(control);
        target->setEnabled(true);
        target->setFocus(Qt::TabFocusReason);
        const QString before = Choice(target);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(Choice(target), before);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.Rule());
    }
};

ZV_WINDOW_TEST_MAIN(TestEnterKeys)
#include "test_enter_keys.moc"
