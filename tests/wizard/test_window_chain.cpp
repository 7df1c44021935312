#include "WizardFixture.h"

#include "formats/catalogue.h"
#include "job/loader_command.h"
#include "platform/paths.h"
#include "wizard/Shell.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/Banner.h"
#include "wizard/controls/Controls.h"
#include "wizard/controls/FileDialog.h"
#include "wizard/controls/HelpViewer.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/windows/AboutUnit.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/WindowChain.h"
#include "wizard/windows/WizardForm.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_6.h"
#include "wizard/windows/scr_7.h"
#include "wizard/windows/scr_8.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

#include <stdexcept>

namespace
{

// Records the order in which windows are shown and hidden.
class TShowHideLog : public QObject
{
  public:
    QStringList Events;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            Events << QStringLiteral("show ") + watched->objectName();
        else if (event->type() == QEvent::Hide)
            Events << QStringLiteral("hide ") + watched->objectName();
        return false;
    }
};

} // namespace

// The shell's windows: which are made when, where they sit, and how "Next >", "< Back" and
// the keys walk them.
class TestWindowChain : public QObject
{
    Q_OBJECT

  private slots:
    void init() { fixture_.Start(); }
    void cleanup() { fixture_.Stop(); }

    void everyWindowIsMadeOnceWithItsCaptionAndSize_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("clientSize");
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<bool>("madeAtStartUp");
        QTest::newRow("welcome") << "Tst7_screen1"
                                 << "ST7 Zelvane - Welcome" << QSize(438, 300) << false << true;
        QTest::newRow("device") << "Tst7_screen2"
                                << "ST7 Zelvane - Device Selection" << QSize(439, 301) << false
                                << true;
        QTest::newRow("image files")
            << "Tst7_screen3"
            << "ST7 Zelvane - Device file selection" << QSize(438, 300) << false << false;
        QTest::newRow("option bytes 1")
            << "Tst7_screen5"
            << "ST7 Zelvane - Option bytes selection 1" << QSize(438, 300) << false << false;
        QTest::newRow("option bytes 2")
            << "Tst7_screen6"
            << "ST7 Zelvane - Option byte selection 2" << QSize(437, 299) << false << false;
        QTest::newRow("upload") << "Tst7_screen7"
                                << "ST7 Zelvane - Upload and setting saving" << QSize(438, 300)
                                << false << false;
        QTest::newRow("port and timing")
            << "Tst7_screen8"
            << "ST7 Zelvane - Port selection and timing" << QSize(437, 301) << true << false;
        QTest::newRow("about") << "TAboutBox"
                               << "About" << QSize(297, 223) << false << false;
    }
    // The welcome and device windows exist from the start; any other window is made the first
    // time it is used, and only then.
    void everyWindowIsMadeOnceWithItsCaptionAndSize()
    {
        QFETCH(QString, className);
        QFETCH(QString, caption);
        QFETCH(QSize, clientSize);
        QFETCH(bool, resizable);
        QFETCH(bool, madeAtStartUp);

        auto made = [&className] {
            QList<QWidget *> found;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (className == QLatin1String(widget->metaObject()->className()))
                    found << widget;
            }
            return found;
        };
        fixture_.KeepOnlyStartUpWindows();
        QCOMPARE(made().size(), madeAtStartUp ? 1 : 0);
        QWidget *form = nullptr;
        for (const TWindowEntry &entry : WizardWindows()) {
            if (className == QLatin1String(MakeWindow(entry.Window)->metaObject()->className())) {
                QCOMPARE(entry.MadeAtStartUp, madeAtStartUp);
                form = ExistingWindow(entry.Window);
                QCOMPARE(MakeWindow(entry.Window), form);
            } else if (!entry.MadeAtStartUp) {
                DestroyWindow(entry.Window);
            }
        }
        if (!form)
            form = MakeAboutBox();
        QCOMPARE(made(), QList<QWidget *>{form});
        QCOMPARE(form->windowTitle(), caption);
        form->show();
        QCOMPARE(form->size(), clientSize);
        QCOMPARE(form->minimumSize() == form->maximumSize(), !resizable);
        QVERIFY(
            !(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(form->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(form->font().pixelSize(), 11);
        form->hide();
    }

    // The program itself puts the welcome window up before it makes the device window, which
    // reads the catalogue at start-up; no other window is made yet.
    void welcomeShownFirstThenOnlyTheDeviceWindowBehindIt()
    {
        DestroyWizardForms();
        CreateWizardForms(TWelcome::ShownFirst);
        QWidgetList shown;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                shown << widget;
        }
        QCOMPARE(shown, QWidgetList{st7_screen1});
        QVERIFY(st7_screen2);
        QCOMPARE(std::size_t(st7_screen2->findChild<QListWidget *>("ListBox1")->count()),
                 ReadDeviceList(st7_screen1->StartDir).size());
        const QList<QWidget *> later{st7_screen3, st7_screen5, st7_screen6,
                                     st7_screen7, st7_screen8, AboutBox};
        QCOMPARE(later, QList<QWidget *>(later.size(), nullptr));
    }

    void welcomeWindowKeepsTheStartDirectory()
    {
        QCOMPARE(QString::fromStdString(st7_screen1->StartDir), QDir::currentPath());
        const std::string startDir = st7_screen1->StartDir;
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        st7_screen1->hide();
        st7_screen1->show();
        QCOMPARE(st7_screen1->StartDir, startDir);
        QCOMPARE(st7_screen1->Params.DeviceName, std::string());
        QCOMPARE(int(st7_screen1->Params.Oscillator), 0);
    }

    void frameSitsWhereEachWindowWantsIt_data() { AddWindowRows(); }
    void frameSitsWhereEachWindowWantsIt()
    {
        QFETCH(int, index);
        TWizardForm *form = ChainOfWindows().at(index);
        const bool tallBanner = form == st7_screen1 || form == st7_screen2;
        const bool last = form == st7_screen7;
        const int top = tallBanner ? 8 : 24;

        QCOMPARE(form->findChild<QWidget *>("Image1")->geometry(),
                 QRect(8, top, 153, tallBanner ? 249 : 241));
        QCOMPARE(form->findChild<QWidget *>("ProUrlImage1")->geometry(),
                 QRect(56, top, 65, tallBanner ? 57 : 49));
        QCOMPARE(form->findChild<QWidget *>("ProUrlImage2")->geometry(),
                 QRect(8, tallBanner ? 224 : 232, 153, 25));
        auto *deviceLabel = form->findChild<QLabel *>("ProLabel1");
        QCOMPARE(deviceLabel != nullptr, !tallBanner);
        if (deviceLabel) {
            QCOMPARE(deviceLabel->pos(), QPoint(8, 8));
            QCOMPARE(deviceLabel->font().pixelSize(), 13);
        }

        const struct {
            const char *name;
            QString text;
            int left;
        } buttons[] = {
            {"Button4", "About", 8},
            {form == st7_screen3 ? "Button7" : "Button6", "Help", 88},
            {"Button3", "< Back", 200},
            {"Button2", last ? "Exit" : "Next >", 280},
            {"Button1", last ? "Save..." : "Cancel", 360},
        };
        for (const auto &expected : buttons) {
            QPushButton *button = Button(form, expected.name);
            QVERIFY(button);
            QCOMPARE(button->text(), expected.text);
            QCOMPARE(button->geometry(), QRect(expected.left, 272, 75, 25));
        }
        QCOMPARE(Button(form, "Button3")->isEnabled(), form != st7_screen1);
    }

    void noControlCoversAnother_data() { AddWindowRows(); }
    void noControlCoversAnother()
    {
        QFETCH(int, index);
        TWizardForm *form = ChainOfWindows().at(index);
        // Hidden controls (the port window's reset delay) are never seen; shown ones must
        // not lie over each other, nor over the banner, the device label or the button row.
        // Read-out protection brings up the notice of option window 1.
        if (form == st7_screen5)
            Find<QComboBox>(form, "ComboBox1")->setCurrentIndex(1);
        QWidgetList controls;
        for (QWidget *control : form->findChild<QWidget *>("content")->findChildren<QWidget *>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (!control->isHidden())
                controls << control;
        }
        for (const char *frame :
             {"Image1", "ProLabel1", "Button1", "Button2", "Button3", "Button4"}) {
            if (QWidget *widget = form->findChild<QWidget *>(QLatin1String(frame)))
                controls << widget;
        }
        for (int i = 0; i < controls.size(); ++i)
            for (int j = i + 1; j < controls.size(); ++j)
                QVERIFY2(
                    !controls[i]->geometry().intersects(controls[j]->geometry()),
                    qPrintable(controls[i]->objectName() + " covers " + controls[j]->objectName()));
    }

    void chainWalksForwardAndBackShowingTheNextWindowFirst()
    {
        const QList<TWizardForm *> chain = ChainOfWindows();
        TShowHideLog log;
        for (TWizardForm *form : chain) {
            form->setObjectName(form->metaObject()->className());
            form->installEventFilter(&log);
        }
        FillRequiredEntries();

        for (int i = 0; i + 1 < chain.size(); ++i) {
            log.Events.clear();
            QTest::mouseClick(Button(chain[i], "Button2"), Qt::LeftButton);
            QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{chain[i + 1]});
            QCOMPARE(log.Events, QStringList({"show " + chain[i + 1]->objectName(),
                                              "hide " + chain[i]->objectName()}));
        }
        for (int i = chain.size() - 1; i > 0; --i) {
            QTest::mouseClick(Button(chain[i], "Button3"), Qt::LeftButton);
            QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{chain[i - 1]});
        }
        QTest::mouseClick(Button(st7_screen1, "Button3"), Qt::LeftButton);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen1});
        QVERIFY(TMessageBox::Shown().empty());
    }

    // README's map gives each window's unit, class, layout and caption row by row in the
    // table's flow order, and the unit's source and layout are where it says.
    void windowTableMatchesTheWindowsAndTheReadmeMap()
    {
        QFile readme(SourceFile(QStringLiteral("README.md")));
        QVERIFY(readme.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(readme.readAll());
        // The class's number names its unit, but for the welcome window's.
        const auto unitOf = [](TWindow window) {
            const QString className =
                QString::fromLatin1(MakeWindow(window)->metaObject()->className());
            return className == QLatin1String("Tst7_screen1")
                       ? QStringLiteral("MainUnit")
                       : QStringLiteral("scr_") + className.back();
        };

        std::optional<TWindow> window = TWindow::Welcome;
        QList<TWizardForm *> walked;
        for (; window; window = WindowEntry(*window).Next) {
            const TWindowEntry &entry = WindowEntry(*window);
            TWizardForm *form = MakeWindow(*window);
            walked << form;
            const QString unit = unitOf(*window);
            QCOMPARE(form->windowTitle(), QString::fromUtf8(entry.Caption));
            QVERIFY(QFile::exists(SourceFile(QStringLiteral("wizard/windows/%1.ui").arg(unit))));
            QVERIFY(QFile::exists(SourceFile(QStringLiteral("wizard/windows/%1.cpp").arg(unit))));
            if (entry.Next)
                QCOMPARE(WindowEntry(*entry.Next).Previous, std::optional<TWindow>(*window));
            const QString next = entry.Next ? QStringLiteral("`%1`").arg(unitOf(*entry.Next))
                                            : QStringLiteral("(last: \"Exit\")");
            const QString row = QStringLiteral("| `%1` | `%2` | `%1.ui` | %3 | %4 |")
                                    .arg(unit, QString::fromLatin1(form->metaObject()->className()),
                                         QString::fromUtf8(entry.Caption), next);
            QVERIFY2(text.contains(row), qPrintable(row));
        }
        QCOMPARE(walked, ChainOfWindows());
    }

    void backFromUploadAndNextAgainNeedsNoCheck()
    {
        ShowOnly(st7_screen7);
        QTest::mouseClick(Button(st7_screen7, "Button3"), Qt::LeftButton);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen8});
        QTest::mouseClick(Button(st7_screen8, "Button2"), Qt::LeftButton);
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen7});
        QVERIFY(TMessageBox::Shown().empty());
    }

    void deviceLabelShowsTheLatestDeviceOnEveryShow()
    {
        FillRequiredEntries();
        st7_screen1->Params.DeviceName = "ST72F264G2";
        ShowOnly(st7_screen3);
        QCOMPARE(st7_screen3->ProLabel1->text(), QStringLiteral("ST72F264G2"));

        st7_screen1->Params.DeviceName = "ST72F324J6";
        QTest::mouseClick(Button(st7_screen3, "Button2"), Qt::LeftButton);
        QCOMPARE(st7_screen5->ProLabel1->text(), QStringLiteral("ST72F324J6"));
        QTest::mouseClick(Button(st7_screen5, "Button3"), Qt::LeftButton);
        QCOMPARE(st7_screen3->ProLabel1->text(), QStringLiteral("ST72F324J6"));
        for (TWizardForm *form : QList<TWizardForm *>{st7_screen6, st7_screen8, st7_screen7}) {
            ShowOnly(form);
            QCOMPARE(form->ProLabel1->text(), QStringLiteral("ST72F324J6"));
        }
        ShowOnly(st7_screen1);
    }

    // The keyboard alone: focus starts on the page (or on the forward button of a window whose
    // page asks for nothing), Tab goes down the page and then along the
    // button row, Enter presses the forward button (or the button that has the focus), Esc
    // the quit button with its question.
    void keysDriveEachWindow_data() { AddWindowRows(); }
    void keysDriveEachWindow()
    {
        QFETCH(int, index);
        const QList<TWizardForm *> chain = ChainOfWindows();
        TWizardForm *form = chain.at(index);
        FillRequiredEntries();
        ShowOnly(form);
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));

        // On the first field, list or choice; on the forward button of a window that has none.
        QWidget *first = QApplication::focusWidget();
        QVERIFY(first);
        const char *firstControls[] = {"Button2",     "ListBox1",    "Edit1",  "RadioGroup3",
                                       "RadioGroup1", "RadioGroup1", "Button5"};
        QVERIFY2(first->objectName().startsWith(QLatin1String(firstControls[index])),
                 qPrintable(first->objectName()));
        QVERIFY(form == st7_screen1 ||
                form->findChild<QWidget *>(QStringLiteral("content"))->isAncestorOf(first));

        QStringList cycle{first->objectName()};
        for (QWidget *focus = first;;) {
            QTest::keyClick(focus, Qt::Key_Tab);
            focus = QApplication::focusWidget();
            if (focus == first || cycle.size() > 20)
                break;
            cycle << focus->objectName();
        }
        // From the page's top, after the button row.
        const int rowEnd = cycle.indexOf(QStringLiteral("Button1")) + 1;
        const QStringList order = cycle.mid(rowEnd) + cycle.mid(0, rowEnd);
        QStringList buttons{"Button4", form == st7_screen3 ? "Button7" : "Button6"};
        if (form != st7_screen1)
            buttons << "Button3";
        buttons << "Button2"
                << "Button1";
        QVERIFY2(order.size() >= buttons.size(), qPrintable(order.join(' ')));
        QCOMPARE(order.mid(order.size() - buttons.size()), buttons);

        TMessageBox::QueueAnswer(QMessageBox::No);
        QTest::keyClick(first, Qt::Key_Escape);
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        QCOMPARE(TMessageBox::Shown().front().Title, QStringLiteral("Confirm"));
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{form});

        if (form == st7_screen1) {
            // "Browse..." takes Enter when it has the focus; at start Enter goes on.
            TFileDialog::QueueCancel();
            Button(form, "Button5")->setFocus(Qt::TabFocusReason);
            QTest::keyClick(Button(form, "Button5"), Qt::Key_Return);
            QCOMPARE(TFileDialog::Shown().size(), size_t(1));
            QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{form});
            first->setFocus(Qt::TabFocusReason);
            QTest::keyClick(first, Qt::Key_Return);
            QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen2});
        } else if (form == st7_screen7) {
            QSignalSpy upload(Button(form, "Button5"), &QPushButton::clicked);
            st7_screen1->Params.FlashFile = "/no such folder/blink.s19";
            TMessageBox::QueueAnswer(QMessageBox::Ok);
            QTest::keyClick(Find<QWidget>(form, "Memo1"), Qt::Key_Enter);
            QCOMPARE(upload.size(), 1);
            QCOMPARE(TMessageBox::Shown().size(), size_t(2));
        } else {
            QTest::keyClick(first, Qt::Key_Return);
            QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{chain.at(index + 1)});
            // A button with the focus takes Enter itself.
            QPushButton *back = Button(chain.at(index + 1), "Button3");
            back->setFocus(Qt::TabFocusReason);
            QTest::keyClick(back, Qt::Key_Return);
            QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{form});
        }
    }

  private:
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestWindowChain)

#include "test_window_chain.moc"
