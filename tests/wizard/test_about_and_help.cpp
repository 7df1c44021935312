/*
 * Exercises the wizard's informational side: the modal About box, the links on it and on the
 * window banner, and the help viewer with its error box. Web and mail addresses are routed to a
 * slot of the test object, which records them, so a click is checked by the URL it asked for. The
 * fixture is started before every test function and data row and stopped after it. Several tests
 * run once per wizard window, with a data row giving the window's position in ChainOfWindows().
 * Help tests first copy the help file into the fixture's start folder, and the missing-file test
 * relies on that folder having none.
 */
#include "WizardFixture.h"

#include "core/version.h"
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

// The About box, the banner's links and the help viewer.
class TestAboutAndHelp : public QObject
{
    Q_OBJECT
  public:
    // Filled by OpenUrl in the order of the clicks and emptied by init(), so its indexes refer to
    // the running test alone.
    QList<QUrl> OpenedUrls;

  public slots:
    // Qt calls this by its name through the meta-object, so it must stay a slot taking one QUrl.
    // QtTest runs private slots as tests, which is why this one is public.
    void OpenUrl(const QUrl &url) { OpenedUrls << url; }

  private slots:
    // Runs once, before the first init(). From here on, https and mailto addresses come to this
    // object instead of the desktop's browser and mail program.
    void initTestCase()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "OpenUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "OpenUrl");
    }
    void init()
    {
        OpenedUrls.clear();
        fixture_.Start();
    }
    void cleanup() { fixture_.Stop(); }
    // The handlers hold a pointer to this object, so they are removed before it goes away.
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }

    void bannerIsDecodedFromTheProgram()
    {
        QCOMPARE(BannerPicture().size(), QSize(154, 238));
        QCOMPARE(st7_screen1->Banner->Picture().size(), QSize(154, 238));
        // Bytes that are no picture and an empty array must both end in an exception, not in an
        // empty picture.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DecodeJpeg(QByteArray("not a picture")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, DecodeJpeg(QByteArray()));
    }

    void aboutShowsTheAboutBoxModally_data() { AddWindowRows(); }
    void aboutShowsTheAboutBoxModally()
    {
        QFETCH(int, index);
        TWizardForm *form = ChainOfWindows().at(index);
        ShowOnly(form);

        QString title, version;
        bool modal = false;
        // Set up before the click, because a modal box keeps control until it is closed. A failed
        // QVERIFY in here leaves just the lambda, so the findings are carried out in locals and
        // compared after the click. If no box appears, modal stays false and the test fails there.
        WhenModal([&](QWidget *box) {
            QVERIFY(box);
            modal = box == AboutBox;
            title = box->windowTitle();
            version = AboutBox->Version->text();
            QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
        });
        QTest::mouseClick(Button(form, "Button4"), Qt::LeftButton);
        QVERIFY(modal);
        QCOMPARE(title, QStringLiteral("About"));
        QCOMPARE(version, QStringLiteral("Version v") + QLatin1String(ProgramVersion));
        QVERIFY(!AboutBox->isVisible());
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{form});
    }

    void aboutBoxHoldsTheMakersDetails()
    {
        QVERIFY(AboutBox->OKButton->isDefault());
        QCOMPARE(AboutBox->ProgramIcon->size(), QSize(121, 169));
        QCOMPARE(AboutBox->ProductName->text(), QStringLiteral("ST7 Zelvane"));
        QVERIFY(AboutBox->ProductName->font().bold());
        QCOMPARE(AboutBox->ProductName->font().pixelSize(), 13);
        QVERIFY(AboutBox->findChild<QLabel *>("Copyright")->text().contains("Morvell"));
        QCOMPARE(AboutBox->findChild<QLabel *>("Label1")->text(), QStringLiteral("or call"));
        QCOMPARE(AboutBox->findChild<QLabel *>("Label2")->text(),
                 QStringLiteral("Visit Our website at"));
        QVERIFY(AboutBox->WebLink->font().underline());

        AboutBox->show();
        QTest::mouseClick(AboutBox->WebLink, Qt::LeftButton);
        QTest::mouseClick(AboutBox->MailLink, Qt::LeftButton);
        AboutBox->hide();
        // The expected addresses are built from the labels' own text, so what the user reads and
        // what is opened cannot drift apart.
        QCOMPARE(OpenedUrls, QList<QUrl>({QUrl("https://" + AboutBox->WebLink->text()),
                                          QUrl("mailto:" + AboutBox->MailLink->text())}));
    }

    void bannerLinkRegionsOpenTheirAddresses()
    {
        ShowOnly(st7_screen5);
        QVERIFY(st7_screen5->ProUrlImage1->cursor().shape() == Qt::PointingHandCursor);
        QTest::mouseClick(st7_screen5->ProUrlImage1, Qt::LeftButton);
        QTest::mouseClick(st7_screen5->ProUrlImage2, Qt::LeftButton);
        // QCOMPARE leaves the function on a mismatch, so the indexing below is not reached with
        // fewer than two addresses.
        QCOMPARE(OpenedUrls.size(), 2);
        QCOMPARE(OpenedUrls[0].host(), QStringLiteral("st7-forum.example.org"));
        QCOMPARE(OpenedUrls[1].host(), QStringLiteral("www.zelvane.example.com"));
        ShowOnly(st7_screen1);
    }

    void helpOpensTheContentsFromTheStartDirectory_data() { AddWindowRows(); }
    void helpOpensTheContentsFromTheStartDirectory()
    {
        QFETCH(int, index);
        TWizardForm *form = ChainOfWindows().at(index);
        ShowOnly(form);
        // QFile::copy does not overwrite, so this also fails if the start folder already holds a
        // help file.
        QVERIFY(QFile::copy(SourceFile("resources/HELPFILE.HLP"),
                            fixture_.StartDir() + "/HELPFILE.HLP"));
        // Working from an empty folder shows that help is found through the start folder. The
        // click is then expected to make the start folder the working one.
        QTemporaryDir elsewhere;
        QVERIFY(QDir::setCurrent(elsewhere.path()));

        // On st7_screen3 the help button is Button7; on the other windows it is Button6.
        QTest::mouseClick(Button(form, form == st7_screen3 ? "Button7" : "Button6"),
                          Qt::LeftButton);
        QVERIFY(TMessageBox::Shown().empty());
        QCOMPARE(QDir::currentPath(), fixture_.StartDir());
        THelpViewer *viewer = THelpViewer::Existing();
        QVERIFY(viewer && viewer->isVisible());
        const QStringList topics = viewer->Topics();
        for (const char *topic : {"Welcome", "Device Selection", "Device file selection",
                                  "Option bytes selection 1", "Option byte selection 2",
                                  "Port selection and timing", "Upload and setting saving"}) {
            QVERIFY2(topics.contains(QLatin1String(topic)), topic);
        }
        auto *text = viewer->findChild<QTextBrowser *>("Text");
        // Ties the help text to the program's limit: changing MaxErrorOnTime without the help file
        // fails here.
        QVERIFY(text->toPlainText().contains(QStringLiteral("from 0 to %1,").arg(MaxErrorOnTime)));
        auto *list = viewer->findChild<QListWidget *>("Contents");
        QCOMPARE(list->currentItem()->text(), QStringLiteral("Contents"));
        QCOMPARE(text->verticalScrollBar()->value(), 0);
        // Uses a topic's position as a list row, so Topics() and the list must keep the same
        // order.
        list->setCurrentRow(topics.indexOf("Port selection and timing"));
        QVERIFY(text->verticalScrollBar()->value() > 0);
        list->setCurrentRow(0);
        QCOMPARE(text->verticalScrollBar()->value(), 0);
        viewer->close();
    }

    // F1 opens help at the window's own topic, "Help" at the contents; Esc closes the viewer.
    void f1OpensHelpAtTheWindowsTopic_data() { AddWindowRows(); }
    void f1OpensHelpAtTheWindowsTopic()
    {
        QFETCH(int, index);
        TWizardForm *form = ChainOfWindows().at(index);
        ShowOnly(form);
        QVERIFY(QFile::copy(SourceFile("resources/HELPFILE.HLP"),
                            fixture_.StartDir() + "/HELPFILE.HLP"));
        // Without an active window focusWidget() is null and the F1 key would have no target, so
        // activation is awaited first.
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        THelpViewer *viewer = THelpViewer::Existing();
        QVERIFY(viewer && viewer->isVisible());
        // In the order of ChainOfWindows(): row 2 expects "Device file selection", for instance. A
        // window added to or moved in the chain needs the same change here.
        const char *topics[] = {"Welcome",
                                "Device Selection",
                                "Device file selection",
                                "Option bytes selection 1",
                                "Option byte selection 2",
                                "Port selection and timing",
                                "Upload and setting saving"};
        QCOMPARE(viewer->CurrentTopic(), QLatin1String(topics[index]));
        // Scrolling may come after the viewer shows, so the position is polled. The first window's
        // topic is exempt, as it may need no scrolling.
        QTRY_VERIFY(viewer->findChild<QTextBrowser *>("Text")->verticalScrollBar()->value() > 0 ||
                    index == 0);

        QApplication::setActiveWindow(viewer);
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        // The viewer itself takes the key when none of its children has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : viewer,
                        Qt::Key_Escape);
        QVERIFY(!viewer->isVisible());

        // The viewer was closed at the window's topic, so this also shows that the button does not
        // return to the last topic read. The earlier pointer is used again, which expects the
        // viewer object to outlive its closing.
        QTest::mouseClick(Button(form, form == st7_screen3 ? "Button7" : "Button6"),
                          Qt::LeftButton);
        QCOMPARE(viewer->CurrentTopic(), QStringLiteral("Contents"));
        viewer->close();
        QVERIFY(TMessageBox::Shown().empty());
    }

    void missingHelpFileGivesAnErrorBox()
    {
        // Qt's words for the reason, whichever language they come in.
        QFile missing(fixture_.StartDir() + QStringLiteral("/HELPFILE.HLP"));
        // The failed open proves the file is absent and also fills errorString(), which the box's
        // text is compared with below.
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        // Queued before the click, so that the error box finds its answer waiting.
        TMessageBox::QueueAnswer(QMessageBox::Ok);
        QTest::mouseClick(Button(st7_screen1, "Button6"), Qt::LeftButton);
        QCOMPARE(TMessageBox::Shown().size(), size_t(1));
        QCOMPARE(TMessageBox::Shown().front().Title, QStringLiteral("Error"));
        QCOMPARE(TMessageBox::Shown().front().Icon, QMessageBox::Critical);
        QCOMPARE(TMessageBox::Shown().front().Text,
                 QStringLiteral("Cannot open help file HELPFILE.HLP: ") + missing.errorString());
        // A viewer left from an earlier test may still exist, so a hidden one is accepted as well
        // as none.
        QVERIFY(!THelpViewer::Existing() || !THelpViewer::Existing()->isVisible());
        QCOMPARE(VisibleWizardWindows(), QList<TWizardForm *>{st7_screen1});
    }

  private:
    TWizardFixture fixture_;
};

ZV_WINDOW_TEST_MAIN(TestAboutAndHelp)

#include "test_about_and_help.moc"
