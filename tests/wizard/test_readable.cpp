// Every window read as a screen reader and a user with a dark theme meet it: each visible
// label's accessible name carries the text it shows, and each visible label's text keeps a
// readable contrast (WCAG AA) against its window, in a light and a dark palette, with the
// warnings on show: a faulty image, the read-out notice, "* Required".
#include "WizardFixture.h"

#include "core/contrast.h"
#include "core/option_word.h"
#include "wizard/controls/HelpViewer.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/windows/LoaderConsole.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/scr_3.h"
#include "wizard/windows/scr_5.h"
#include "wizard/windows/scr_7.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTextDocument>

#include <functional>

namespace
{

// The text a label shows, as plain text without the mnemonic marks.
QString Shown(const QLabel *label)
{
    QString text = label->text();
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

double Contrast(const QColor &a, const QColor &b)
{
    return ContrastRatio({a.red(), a.green(), a.blue()}, {b.red(), b.green(), b.blue()});
}

} // namespace

class TReadableTest : public QObject
{
    Q_OBJECT
    TWizardFixture fixture_;

    // A job whose windows show every kind of label: summaries of a good flash image and of an
    // EEPROM file that is no image (a fault), and read-out protection chosen.
    void FillInJob()
    {
        TParams &params = st7_screen1->Params;
        DecodeOptionBytes(0xFCED, params);
        params.DeviceName = "ST7FLITE39F2";
        params.FlashFile = TextToBytes(SourceFile(QStringLiteral("resources/examples/blink.s19")));
        params.EEPROMFile = TextToBytes(fixture_.StartDir() + QStringLiteral("/devices.ini"));
        st7_screen3->ShowSettings(params);
        Find<QComboBox>(st7_screen5, "ComboBox1")->setCurrentIndex(1);
    }

    // Runs check on every visible, enabled label of every window, each window shown in turn.
    void ForEveryLabel(const std::function<void(QLabel *)> &check)
    {
        TLoaderConsole console(st7_screen7);
        for (QWidget *window : EveryWindow(console)) {
            const bool shown = window->isVisible();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // Image summaries come from a reading thread.
            const auto reading = [window] {
                for (const QLabel *label : window->findChildren<QLabel *>())
                    if (label->text() == QLatin1String("Reading..."))
                        return true;
                return false;
            };
            QTRY_VERIFY(!reading());
            for (QLabel *label : window->findChildren<QLabel *>()) {
                if (label->isVisible() && label->isEnabled() && !label->text().isEmpty())
                    check(label);
            }
            window->setVisible(shown);
        }
    }

  private slots:
    void init()
    {
        fixture_.Start();
        FillInJob();
    }
    void cleanup()
    {
        QApplication::setPalette(QApplication::style()->standardPalette());
        THelpViewer::Release();
        fixture_.Stop();
    }

    void everyLabelIsHeardWithTheTextItShows()
    {
        QStringList faults;
        int labels = 0;
        ForEveryLabel([&](QLabel *label) {
            ++labels;
            const QString name =
                QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
            if (!name.contains(Shown(label)))
                faults << QStringLiteral("%1 on \"%2\" shows \"%3\", is heard as \"%4\"")
                              .arg(label->objectName(), label->window()->windowTitle(),
                                   Shown(label), name);
        });
        QVERIFY(labels > 30);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void everyLabelIsReadableInLightAndDarkPalettes_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << QApplication::style()->standardPalette();
        QTest::newRow("dark") << DarkPalette();
    }
    void everyLabelIsReadableInLightAndDarkPalettes()
    {
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
        QStringList faults;
        QStringList warnings;
        ForEveryLabel([&](QLabel *label) {
            const QColor text = label->palette().color(QPalette::WindowText);
            const QColor background = label->window()->palette().color(QPalette::Window);
            if (text != label->window()->palette().color(QPalette::WindowText))
                warnings << label->objectName();
            const double contrast = Contrast(text, background);
            if (contrast < ReadableContrast)
                faults << QStringLiteral("%1 on \"%2\": %3 on %4, %5:1")
                              .arg(label->objectName(), label->window()->windowTitle(), text.name(),
                                   background.name())
                              .arg(contrast, 0, 'f', 2);
        });
        // "* Required", the EEPROM fault, the read-out notice and the About box's two links.
        QVERIFY2(warnings.size() >= 5, qPrintable(warnings.join(QLatin1Char(' '))));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

ZV_WINDOW_TEST_MAIN(TReadableTest)
#include "test_readable.moc"
