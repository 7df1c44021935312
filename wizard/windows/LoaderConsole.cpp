#include "wizard/windows/LoaderConsole.h"

#include "job/loader_ending.h"
#include "wizard/controls/Controls.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/RunAside.h"
#include "wizard/controls/TextBytes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

struct THook {
    bool TestMode = false;
    QStringList Transcripts;
};

THook &Hook()
{
    static THook hook;
    return hook;
}

QString ProgramName(const std::string &commandLine)
{
    return BytesToText(SplitCommandLine(commandLine).front());
}

QString ClockText(qint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TLoaderConsole::TLoaderConsole(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      decoder_(QStringDecoder::System)
{
    setObjectName(QStringLiteral("LoaderConsole"));
    setWindowModality(Qt::ApplicationModal);
    Output = new QPlainTextEdit(this);
    Output->setObjectName(QStringLiteral("Output"));
    Output->setReadOnly(true);
    // A line wider than the console is broken rather than hidden beyond a sideways scroll.
    Output->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Output->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Output->setAccessibleName(QStringLiteral("Loader output"));
    Elapsed = new QLabel(this);
    Elapsed->setObjectName(QStringLiteral("Elapsed"));

    // The end of the run, in large type under the output, where it can't be missed.
    Result = new QLabel(this);
    Result->setObjectName(QStringLiteral("Result"));
    QFont resultFont = Result->font();
    resultFont.setBold(true);
    if (resultFont.pointSizeF() > 0)
        resultFont.setPointSizeF(resultFont.pointSizeF() * 1.25);
    else
        resultFont.setPixelSize(resultFont.pixelSize() * 5 / 4);
    Result->setFont(resultFont);
    Result->setWordWrap(true);
    Result->hide();

    // A wait on the records, in the same type, where the end will be told.
    Waiting = new QLabel(QStringLiteral("Waiting for the records database…"), this);
    Waiting->setObjectName(QStringLiteral("Waiting"));
    Waiting->setFont(resultFont);
    Waiting->setWordWrap(true);
    Waiting->hide();
    recordsWait_.setSingleShot(true);
    recordsWait_.setInterval(1000);
    connect(&recordsWait_, &QTimer::timeout, this, [this] {
        Appear();
        Tick();
        Waiting->show();
    });

    StopButton = new QPushButton(QStringLiteral("Stop"), this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setEnabled(false);
    // Return must never stop an upload by accident.
    StopButton->setAutoDefault(false);
    connect(StopButton, &QPushButton::clicked, this, &TLoaderConsole::RequestStop);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setEnabled(false);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *row = new QHBoxLayout;
    row->addWidget(Elapsed, 1);
    row->addWidget(StopButton);
    row->addWidget(OKButton);
    auto *column = new QVBoxLayout(this);
    column->addWidget(Output, 1);
    column->addWidget(Waiting);
    column->addWidget(Result);
    column->addLayout(row);

    // Room for a job's report: about 25 lines, the widest being the checksum lines of up to
    // 112 characters, in the output's own face (monospace faces differ much in width), beside
    // a scroll bar, so that they read unbroken where the screen has the room.
    const QMargins margins = column->contentsMargins();
    const int text = QFontMetrics(Output->font()).horizontalAdvance(QString(112, QLatin1Char('0')));
    const int cursor = 2;
    const int around = 2 * int(Output->document()->documentMargin()) + cursor +
                       2 * Output->frameWidth() + Output->verticalScrollBar()->sizeHint().width() +
                       margins.left() + margins.right();
    QSize room(std::max(760, text + around), 440);
    if (const QScreen *shown = screen())
        room = room.boundedTo(shown->availableGeometry().size());
    resize(room);
}

TLoaderConsole::~TLoaderConsole() = default;

ExecuteResult TLoaderConsole::Run(const std::string &commandLine, int timeoutMs)
{
    return Run(
        ProgramName(commandLine),
        [&](const TUploadHooks &hooks) {
            return ExecuteAndWait(commandLine, hooks.Loader, timeoutMs);
        },
        timeoutMs);
}

ExecuteResult TLoaderConsole::Run(const QString &program, const TUploadRun &upload, int timeoutMs)
{
    setWindowTitle(program);
    running_ = true;
    stopRequested_ = false;
    StopButton->setEnabled(true);
    clock_.start();
    Tick();

    // What the upload's thread says reaches the console in order, through its event queue.
    const auto post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
    std::atomic<bool> appearing{false};
    TUploadHooks hooks;
    hooks.Loader.Output = [this, post](const std::string &chunk) {
        post([this, chunk] {
            Appear();
            Append(decoder_.decode(QByteArrayView(chunk.data(), qsizetype(chunk.size()))));
        });
    };
    // The console shows once the loader is waited for; it is modal, so the user's input
    // reaches only its Stop button and title bar.
    hooks.Loader.Idle = [this, post, &appearing] {
        if (!appearing.exchange(true))
            post([this] { Appear(); });
    };
    hooks.Loader.StopRequested = [this] { return stopRequested_.load(); };
    hooks.Waiting = [this, post](const std::string &text) {
        post([this, text] {
            Appear();
            Append(BytesToText(text) + QLatin1Char('\n'));
        });
    };
    hooks.RecordsSteps = [this, post](bool busy) { post([this, busy] { RecordsStep(busy); }); };

    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, &TLoaderConsole::Tick);
    ticker.start(100);
    QEventLoop loop;
    loop_ = &loop;
    const auto over = [this] {
        loop_ = nullptr;
        RecordsStep(false);
        StopButton->setEnabled(false);
    };
    ExecuteResult result;
    try {
        // Until the console shows, the wizard paints but keeps the user's input for later, as
        // nothing may start another upload meanwhile.
        result = RunAside(
            this, loop, [&] { return upload(hooks); }, [this] { return !isVisible(); });
    } catch (...) {
        over();
        running_ = false;
        hide();
        throw;
    }
    over();
    ticker.stop();
    if (!result.Started && !result.Stopped && !result.TimedOut) {
        running_ = false;
        hide();
        return result;
    }

    Appear();
    Append(decoder_.decode(QByteArrayView()));
    if (!Output->document()->isEmpty() && !Text().endsWith(QLatin1Char('\n')))
        Append(QStringLiteral("\n"));
    if (!Output->document()->isEmpty())
        Append(QStringLiteral("\n"));
    const TLoaderEnding ending = DescribeLoaderEnding(result, TextToBytes(program), timeoutMs,
                                                      int(stoppedAtMs_ / 100 * 100));
    Append(BytesToText(ending.Text));
    Result->setText(BytesToText(ending.Text));
    SetWarningColour(Result, !ending.Good());
    Result->show();
    Tick();
    // Input that came in as the loader ended meets a console that still refuses it, rather
    // than pressing "OK" before the user has seen the end.
    QCoreApplication::processEvents();
    running_ = false;

    OKButton->setEnabled(true);
    OKButton->setDefault(true);
    OKButton->setFocus();
    if (Hook().TestMode) {
        Hook().Transcripts << Text();
        hide();
    } else {
        exec();
    }
    return result;
}

QString TLoaderConsole::Text() const
{
    return Output->toPlainText();
}

QString TLoaderConsole::ElapsedText() const
{
    return Elapsed->text();
}

void TLoaderConsole::Append(const QString &text)
{
    QString clean = text;
    clean.remove(QLatin1Char('\r'));
    if (clean.isEmpty())
        return;
    // Nobody can scroll while the loader runs, so the newest output is always in view.
    QTextCursor cursor(Output->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(clean);
    Output->verticalScrollBar()->setValue(Output->verticalScrollBar()->maximum());
}

void TLoaderConsole::Appear()
{
    if (isVisible())
        return;
    if (QWidget *owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    // The run's loop takes the user's input from now on.
    if (loop_)
        loop_->quit();
}

void TLoaderConsole::RecordsStep(bool busy)
{
    if (busy) {
        recordsWait_.start();
        return;
    }
    recordsWait_.stop();
    Waiting->hide();
}

void TLoaderConsole::Tick()
{
    const qint64 seconds = clock_.elapsed() / 1000;
    if (seconds == shownSeconds_)
        return;
    shownSeconds_ = seconds;
    Elapsed->setText(QStringLiteral("Elapsed time: %1").arg(ClockText(seconds)));
}

void TLoaderConsole::RequestStop()
{
    stopRequested_ = true;
    stoppedAtMs_ = clock_.elapsed();
    StopButton->setEnabled(false);
}

void TLoaderConsole::closeEvent(QCloseEvent *event)
{
    if (!running_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
    if (!stopRequested_ &&
        TMessageBox::Confirm(
            this,
            QStringLiteral("%1 is still running. Do you want to stop it?").arg(windowTitle())))
        RequestStop();
}

void TLoaderConsole::keyPressEvent(QKeyEvent *event)
{
    if (running_ && event->key() == Qt::Key_Escape)
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

void TLoaderConsole::SetTestMode(bool on)
{
    Hook().TestMode = on;
}

const QStringList &TLoaderConsole::Transcripts()
{
    return Hook().Transcripts;
}

void TLoaderConsole::ResetTestHooks()
{
    Hook().Transcripts.clear();
}
