// How the windows look at the scale factor the test runs with (1, and 2 for high-density
// screens): every window keeps its layout size and is drawn at the screen's own resolution,
// no caption is cut off, and every window carries the application's icon.
#include "WizardFixture.h"

#include "wizard/AboutUnit.h"
#include "wizard/HelpViewer.h"
#include "wizard/LoaderConsole.h"
#include "wizard/MainUnit.h"
#include "wizard/WizardForm.h"
#include "wizard/scr_2.h"
#include "wizard/scr_7.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QtMath>

namespace
{

// Every window the user can meet: the chain, the About box, the help viewer and the console,
// each shown once so that its layout has placed its controls, and hidden again.
QList<QWidget *> AllWindows(TLoaderConsole &console)
{
    QList<QWidget *> windows;
    for (TWizardForm *form : ChainOfWindows())
        windows << form;
    windows << AboutBox << THelpViewer::Instance() << &console;
    for (QWidget *window : windows) {
        const bool shown = window->isVisible();
        window->show();
        QApplication::processEvents();
        window->setVisible(shown);
    }
    return windows;
}

// Names the control and what does not fit, or is empty when its text fits.
QString Clipped(QWidget *control)
{
    const QFontMetrics metrics = control->fontMetrics();
    const QString name = QStringLiteral("%1 \"%2\" on \"%3\"")
                             .arg(control->objectName(), control->property("text").toString(),
                                  control->window()->windowTitle());
    int needed = 0;
    int height = metrics.height();
    int room = control->width();
    if (auto *label = qobject_cast<QLabel *>(control)) {
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
            return {};
        if (Qt::mightBeRichText(label->text())) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setHtml(label->text());
            needed = qCeil(document.idealWidth() - 2 * document.documentMargin());
        } else {
            for (const QString &line : label->text().split(QLatin1Char('\n')))
                needed = qMax(needed, metrics.horizontalAdvance(line));
            height *= int(label->text().count(QLatin1Char('\n'))) + 1;
        }
        room = label->contentsRect().width();
    } else if (qobject_cast<QCheckBox *>(control) || qobject_cast<QRadioButton *>(control)) {
        needed = control->sizeHint().width();
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        needed = metrics.horizontalAdvance(text) +
                 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    } else {
        return {};
    }
    if (needed > room)
        return QStringLiteral("%1 needs %2 pixels, has %3").arg(name).arg(needed).arg(room);
    if (height > control->height())
        return QStringLiteral("%1 needs %2 pixels high, has %3")
            .arg(name)
            .arg(height)
            .arg(control->height());
    return {};
}

} // namespace

class TWindowLookTest : public QObject
{
    Q_OBJECT
    TWizardFixture fixture_;

  private slots:
    void init() { fixture_.Start(); }
    void cleanup()
    {
        THelpViewer::Release();
        fixture_.Stop();
    }

    void WindowsKeepTheirLayoutAndAreDrawnAtTheScreensResolution()
    {
        const qreal ratio = st7_screen1->screen()->devicePixelRatio();
        QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
        TLoaderConsole console(st7_screen7);
        const QList<QPair<QWidget *, QSize>> fixed = {
            {st7_screen1, {438, 300}}, {st7_screen2, {439, 301}}, {AboutBox, {297, 223}}};
        for (const auto &[window, size] : fixed)
            QCOMPARE(window->size(), size);
        for (QWidget *window : AllWindows(console)) {
            const QPixmap picture = window->grab();
            QCOMPARE(picture.devicePixelRatio(), ratio);
            QCOMPARE(picture.size(), window->size() * ratio);
        }
    }

    void NoCaptionIsCutOff()
    {
        TLoaderConsole console(st7_screen7);
        QStringList faults;
        for (QWidget *window : AllWindows(console)) {
            window->ensurePolished();
            for (QWidget *control : window->findChildren<QWidget *>()) {
                const QString fault = Clipped(control);
                if (!fault.isEmpty())
                    faults << fault;
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void EveryWindowCarriesTheIcon()
    {
        TLoaderConsole console(st7_screen7);
        for (QWidget *window : AllWindows(console)) {
            const QIcon icon = window->windowIcon();
            for (const int size : {16, 32, 48, 128})
                QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                         qPrintable(QStringLiteral("%1: no %2 pixel icon")
                                        .arg(window->windowTitle())
                                        .arg(size)));
        }
    }
};

ZV_WINDOW_TEST_MAIN(TWindowLookTest)
#include "test_window_look.moc"
