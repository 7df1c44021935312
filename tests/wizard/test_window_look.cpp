// How the windows look at the scale factor the test runs with (1, and 2 for high-density
// screens): every window keeps its layout size and is drawn at the screen's own resolution,
// no caption is cut off, every group's frame shows whole, the loader command shows whole in
// every common monospace face, and every window carries the application's icon.
#include "WizardFixture.h"

#include "core/option_word.h"
#include "wizard/controls/HelpViewer.h"
#include "wizard/windows/AboutUnit.h"
#include "wizard/windows/LoaderConsole.h"
#include "wizard/windows/MainUnit.h"
#include "wizard/windows/WizardForm.h"
#include "wizard/windows/scr_2.h"
#include "wizard/windows/scr_7.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

namespace
{

// Names the control and what does not fit, or is empty when its text fits.
QString Clipped(QWidget *control)
{
    const QFontMetrics metrics = control->fontMetrics();
    const QString name = QStringLiteral("%1 \"%2\" on \"%3\"")
                             .arg(control->objectName(), control->property("text").toString(),
                                  control->window()->windowTitle());
    // The starting values suit a control that draws one line of text over its whole width. The
    // label branch replaces the room and may raise the height.
    int needed = 0;
    int height = metrics.height();
    int room = control->width();
    if (auto *label = qobject_cast<QLabel *>(control)) {
        // A label that is empty, wraps its words or shows a picture has no single unwrapped width
        // to compare, so measuring it would report faults that are not there.
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull())
            return {};
        // Tags must not count as text, so rich text is laid out in a document with the label's
        // font instead of being measured as a plain string.
        if (Qt::mightBeRichText(label->text())) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setHtml(label->text());
            // The ideal width includes the document's own margin on both sides, which is taken off
            // again: 108 pixels with a margin of 4 leave 100.
            needed = qCeil(document.idealWidth() - 2 * document.documentMargin());
        } else {
            for (const QString &line : label->text().split(QLatin1Char('\n')))
                needed = qMax(needed, metrics.horizontalAdvance(line));
            // There is one more line than there are line breaks, so "a\nb" needs two line heights.
            height *= int(label->text().count(QLatin1Char('\n'))) + 1;
        }
        // Frame and margins of the label are no room for text.
        room = label->contentsRect().width();
    } else if (qobject_cast<QCheckBox *>(control) || qobject_cast<QRadioButton *>(control)) {
        // The size hint also counts the indicator and the gap beside it, which the text width
        // alone would miss.
        needed = control->sizeHint().width();
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QString text = button->text();
        // The ampersand marks the shortcut letter and is not drawn, so "&Next" is measured as
        // "Next".
        text.remove(QLatin1Char('&'));
        needed = metrics.horizontalAdvance(text) +
                 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    } else {
        // Other kinds of widget pass unmeasured, which lets the caller hand over every child of a
        // window.
        return {};
    }
    // An exact fit passes. Width is tested first, so a control too small both ways is reported for
    // its width.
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

// Each test runs between init and cleanup, so it starts with the fixture newly started. The
// caption and frame tests collect their faults and assert once at the end, so that one run names
// every misfit instead of stopping at the first.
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
        // Proves that the scale asked for took effect, with 1 when the variable is unset.
        // Otherwise a run meant for 2 could pass while drawing at 1.
        QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
        // Being local, the console is destroyed before cleanup stops the fixture.
        TLoaderConsole console(st7_screen7);
        // These are layout sizes in device-independent pixels, so the same numbers hold at either
        // scale factor.
        const QList<QPair<QWidget *, QSize>> fixed = {
            {st7_screen1, {438, 300}}, {st7_screen2, {439, 301}}, {AboutBox, {297, 223}}};
        for (const auto &[window, size] : fixed)
            QCOMPARE(window->size(), size);
        for (QWidget *window : EveryWindow(console)) {
            const QPixmap picture = window->grab();
            QCOMPARE(picture.devicePixelRatio(), ratio);
            // A pixmap's size counts device pixels: at a ratio of 2 the 438 by 300 window must
            // give a picture of 876 by 600.
            QCOMPARE(picture.size(), window->size() * ratio);
        }
    }

    void NoCaptionIsCutOff()
    {
        TLoaderConsole console(st7_screen7);
        QStringList faults;
        for (QWidget *window : EveryWindow(console)) {
            // The windows are not shown here, and style and font may not be settled until a widget
            // is polished. Measuring earlier could use the wrong font.
            window->ensurePolished();
            // The search goes down through all levels, so captions inside group boxes are measured
            // too.
            for (QWidget *control : window->findChildren<QWidget *>()) {
                const QString fault = Clipped(control);
                if (!fault.isEmpty())
                    faults << fault;
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Each frame whole inside its window, with nothing drawn over its lines and its items
    // inside it, in every sans-serif face the windows' font may fall back to.
    void EveryGroupFrameShowsWhole()
    {
        TLoaderConsole console(st7_screen7);
        QStringList faults;
        int checked = 0;
        for (const QString &family :
             {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}) {
            // Qt would silently substitute another face for a missing one, and the faults would
            // then name the wrong family.
            if (!QFontDatabase::hasFamily(family))
                continue;
            for (QWidget *window : EveryWindow(console)) {
                // The same windows serve the next family too, so their own font is kept and put
                // back at the end of the round.
                const QFont previous = window->font();
                QFont face = previous;
                face.setFamily(family);
                window->setFont(face);
                // Children of a hidden window count as invisible, so without showing it every
                // group would be skipped.
                window->show();
                QVERIFY(QTest::qWaitForWindowExposed(window));
                for (QGroupBox *group : window->findChildren<QGroupBox *>()) {
                    if (!group->isVisible())
                        continue;
                    ++checked;
                    const QString name =
                        QStringLiteral("%1 on \"%2\" in %3")
                            .arg(group->objectName(), window->windowTitle(), family);
                    // Window coordinates let a group at any depth be compared with the window and
                    // with widgets that have other parents.
                    const QRect frame(group->mapTo(window, QPoint(0, 0)), group->size());
                    if (!window->rect().contains(frame))
                        faults << name + QStringLiteral(" reaches outside its window");
                    // One pixel on each side belongs to the frame line: in a group of 100 by 50,
                    // items may cover 1 to 98 across and 1 to 48 down.
                    const QRect inside = group->rect().adjusted(1, 1, -1, -1);
                    // Only direct children are compared, because geometry() is relative to the
                    // parent and would be misplaced for anything deeper.
                    for (QWidget *item : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                        if (item->isVisible() && !inside.contains(item->geometry()))
                            faults << name + QStringLiteral(": %1 crosses the frame")
                                                 .arg(item->objectName());
                    // The group's ancestors and its own contents overlap it by nature and are left
                    // out. Anything else visible must not share a pixel with it.
                    for (QWidget *other : window->findChildren<QWidget *>()) {
                        const QRect place(other->mapTo(window, QPoint(0, 0)), other->size());
                        if (other->isVisible() && other != group && !group->isAncestorOf(other) &&
                            !other->isAncestorOf(group) && place.intersects(frame))
                            faults
                                << name +
                                       QStringLiteral(": %1 lies over it").arg(other->objectName());
                    }
                }
                window->hide();
                window->setFont(previous);
            }
        }
        // Without this the test would pass having looked at nothing, as when neither family is
        // installed.
        QVERIFY(checked > 0);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        qInfo("%d frames", checked);
    }

    // The longest command a job gives: EEPROM, port 3, the longest device name.
    void TheWholeCommandShowsBrokenOnlyAtSpacesInEveryMonospaceFace()
    {
        TParams &params = st7_screen1->Params;
        DecodeOptionBytes(0xFCED, params);
        params.DeviceName = "ST7FLITE39F2";
        params.FlashFile = "blink.s19";
        params.EEPROMFile = "eeprom.hex";
        auto *memo = Find<QPlainTextEdit>(st7_screen7, "Memo1");
        QStringList tried;
        for (const QString &family :
             {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
              QStringLiteral("Liberation Mono")}) {
            if (!QFontDatabase::hasFamily(family))
                continue;
            // Hiding and showing again makes the window go through its showing with the new face.
            st7_screen7->hide();
            memo->setFont(QFont(family));
            st7_screen7->show();
            QVERIFY(QTest::qWaitForWindowExposed(st7_screen7));
            // QFontInfo tells the face really used, where font() would only repeat the one asked
            // for.
            QCOMPARE(QFontInfo(memo->font()).family(), family);
            const QString face =
                QStringLiteral("%1 at %2 pixels").arg(family).arg(memo->font().pixelSize());
            // The command may not be made to fit by shrinking it below seven pixels.
            QVERIFY2(memo->font().pixelSize() >= 7, qPrintable(face));
            // A maximum of 0 means there is nothing to scroll to, so the whole command is in view.
            QVERIFY2(memo->verticalScrollBar()->maximum() == 0, qPrintable(face));
            const QString command = memo->toPlainText();
            // The job names eeprom.hex, but the command must name zv_eeprom.hex, as an argument
            // with a space on both sides.
            QVERIFY(command.contains(QLatin1String(" EFILE=zv_eeprom.hex ")));
            const QTextLayout *layout = memo->document()->firstBlock().layout();
            // With a single line the loop below would check nothing.
            QVERIFY(layout->lineCount() > 1);
            for (int i = 1; i < layout->lineCount(); ++i) {
                const int start = layout->lineAt(i).textStart();
                QVERIFY2(command.at(start - 1) == QLatin1Char(' '),
                         qPrintable(face + QStringLiteral(": broken in \"%1|%2\"")
                                               .arg(command.mid(start - 8, 8))
                                               .arg(command.mid(start, 8))));
            }
            tried << face;
        }
        QVERIFY(!tried.isEmpty());
        qInfo("%s", qPrintable(tried.join(QStringLiteral(", "))));
        st7_screen7->hide();
    }

    void EveryWindowCarriesTheIcon()
    {
        TLoaderConsole console(st7_screen7);
        for (QWidget *window : EveryWindow(console)) {
            const QIcon icon = window->windowIcon();
            // The sizes are compared exactly, so a larger picture that could be scaled down does
            // not stand in for a missing one.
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
