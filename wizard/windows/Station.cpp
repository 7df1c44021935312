#include "wizard/windows/Station.h"

#include "job/batch_upload.h"
#include "job/bench_settings.h"
#include "job/job_summary.h"
#include "job/loader_command.h"
#include "job/open_record_store.h"
#include "job/profile.h"
#include "job/recorded_upload.h"
#include "job/release_check.h"
#include "job/stats.h"
#include "job/upload_record.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/HelpViewer.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/RunAside.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/windows/BenchSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <sstream>

int TStation::LoaderTimeout = LoaderTimeoutMs;

namespace
{

enum TState { Idle, Busy, Passed, Failed };

// Colours of their own, not the palette's: white on dark green or dark red reads at more than
// 6:1 in a light and a dark scheme alike, and from across a bench.
void Fill(QLabel *label, const QColor &background, const QColor &text)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
}

void Unfill(QLabel *label)
{
    label->setPalette(QPalette());
    label->setAutoFillBackground(false);
}

QFont Scaled(QFont font, double factor, bool bold)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(int(font.pixelSize() * factor));
    font.setBold(bold);
    return font;
}

QTableWidget *Table(QWidget *parent, const char *name, const QStringList &columns,
                    const QString &accessible)
{
    auto *table = new QTableWidget(0, int(columns.size()), parent);
    table->setObjectName(QLatin1String(name));
    table->setAccessibleName(accessible);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideMiddle);
    return table;
}

void SetCell(QTableWidget *table, int row, int column, const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, column, item);
}

// Fits a table's rows without a scroll bar.
void FitHeight(QTableWidget *table)
{
    table->resizeRowsToContents();
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    table->setFixedHeight(height);
}

// "zelvane: why (reason)" lines as the upload writes them, back to the words alone.
QString Unprefixed(const std::string &text)
{
    return BytesToText(text).remove(QStringLiteral("zelvane: ")).trimmed();
}

// Hands every line written to it on as it ends, so that a wait for another upload shows at once.
class TLineBuffer : public std::streambuf
{
  public:
    explicit TLineBuffer(std::function<void(const std::string &)> line) : line_(std::move(line)) {}
    const std::string &All() const { return all_; }

  protected:
    int overflow(int c) override
    {
        if (c == traits_type::eof())
            return 0;
        all_ += char(c);
        if (c == '\n') {
            line_(pending_);
            pending_.clear();
        } else {
            pending_ += char(c);
        }
        return c;
    }

  private:
    std::function<void(const std::string &)> line_;
    std::string pending_;
    std::string all_;
};

} // namespace

std::unique_ptr<TStation> TStation::Open(const std::string &profile, const TUploadPlaces &places)
{
    // The station sets the program's icon once it is on the screen; a box in its place has it
    // at once.
    const auto refuse = [](const QString &text) {
        SetProgramIcon();
        TMessageBox::Error(nullptr, text);
        return nullptr;
    };
    TParams params;
    try {
        if (!LoadProfile(profile, params))
            return refuse(
                QStringLiteral("\"%1\" is not a Zelvane profile file.").arg(BytesToText(profile)));
    } catch (const std::runtime_error &error) {
        return refuse(BytesToText(error.what()));
    }
    return std::unique_ptr<TStation>(new TStation(ProfileKey(profile), params, places));
}

TStation::TStation(const std::string &profile, const TParams &params, const TUploadPlaces &places)
    : content_(new QWidget(this)), profile_(profile), params_(params), places_(places),
      decoder_(QStringDecoder::System)
{
    setObjectName(QStringLiteral("Station"));
    setWindowTitle(
        QStringLiteral("Zelvane station - %1").arg(QFileInfo(BytesToText(profile)).fileName()));

    JobName = new QLabel(content_);
    JobName->setObjectName(QStringLiteral("JobName"));
    JobName->setFont(Scaled(font(), 1.5, true));
    Device = new QLabel(content_);
    Device->setObjectName(QStringLiteral("Device"));
    Release = new QLabel(content_);
    Release->setObjectName(QStringLiteral("Release"));
    Release->setWordWrap(true);
    Release->setMargin(4);
    Images = new QLabel(content_);
    Images->setObjectName(QStringLiteral("Images"));
    Images->setWordWrap(true);
    Images->setTextInteractionFlags(Qt::TextSelectableByMouse);
    NextSerial = new QLabel(content_);
    NextSerial->setObjectName(QStringLiteral("NextSerial"));
    Bench = new QLabel(content_);
    Bench->setObjectName(QStringLiteral("Bench"));
    BenchButton = new QPushButton(QStringLiteral("Bench settings..."), content_);
    BenchButton->setObjectName(QStringLiteral("BenchButton"));
    BenchButton->setAutoDefault(false);

    ProgramButton = new QPushButton(QStringLiteral("Program"), content_);
    ProgramButton->setObjectName(QStringLiteral("ProgramButton"));
    ProgramButton->setFont(Scaled(font(), 2.0, true));
    ProgramButton->setAutoDefault(false);
    ProgramButton->installEventFilter(this);

    Result = new QLabel(content_);
    Result->setObjectName(QStringLiteral("Result"));
    Result->setAccessibleName(QStringLiteral("Result"));
    Result->setFont(Scaled(font(), 2.5, true));
    Result->setAlignment(Qt::AlignCenter);
    Result->setWordWrap(true);
    Result->setMargin(8);

    ReportButton = new QPushButton(QStringLiteral("Show report"), content_);
    ReportButton->setObjectName(QStringLiteral("ReportButton"));
    ReportButton->setCheckable(true);
    ReportButton->setAutoDefault(false);
    HelpButton = new QPushButton(QStringLiteral("Help"), content_);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAutoDefault(false);
    CloseButton = new QPushButton(QStringLiteral("Close"), content_);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setAutoDefault(false);
    content_->hide();
    (new QVBoxLayout(this))->addWidget(content_);

    connect(ProgramButton, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ProgramClick(); }); });
    ConnectHandler(BenchButton, &QPushButton::clicked, this, &TStation::BenchClick);
    ConnectHandler(HelpButton, &QPushButton::clicked, this, &TStation::HelpClick);
    connect(ReportButton, &QPushButton::toggled, this, &TStation::ShowReport);
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Quit, this), &QShortcut::activated, this, &QWidget::close);
    setTabOrder(ProgramButton, BenchButton);
    setTabOrder(BenchButton, ReportButton);
    setTabOrder(ReportButton, HelpButton);
    setTabOrder(HelpButton, CloseButton);

    ShowBench();
    // The records are read once the window has painted (paintEvent).
    NextSerial->setText(QStringLiteral("Reading…"));
    ShowResult(QStringLiteral("Ready"), Idle);
    resize(620, 640);
}

// Measuring a text loads the fonts, which takes longer than everything else the window does
// before it shows (a table's header measures its font as it is made): as the wizard's welcome
// window, the station goes on the screen first and is laid out right after, before its first
// paint.
void TStation::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (!visible || !content_->isHidden())
        return;
    LayOut();
    // Its selectable text measures the fonts too.
    ShowJob();
    content_->show();
    layout()->activate();
    ProgramButton->setFocus();
}

// The tables and the window's layout: once, when the window first shows or a board is
// programmed before that.
void TStation::LayOut()
{
    if (Counts)
        return;
    ProgramButton->setMinimumHeight(ProgramButton->sizeHint().height() * 2);
    Result->setMinimumHeight(QFontMetrics(Result->font()).height() * 2);

    Counts = Table(content_, "Counts",
                   {QStringLiteral("Passed"), QStringLiteral("Failed"), QStringLiteral("Total"),
                    QStringLiteral("First-pass yield")},
                   QStringLiteral("Counts"));
    Counts->setRowCount(2);
    Counts->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Counts->setVerticalHeaderLabels({QStringLiteral("Today"), params_.Release
                                                                  ? QStringLiteral("Since release")
                                                                  : QStringLiteral("All")});
    // Until the records come, in the rows' own height: the window keeps its layout.
    for (int row = 0; row < Counts->rowCount(); ++row)
        for (int column = 0; column < Counts->columnCount(); ++column)
            SetCell(Counts, row, column, QStringLiteral("Reading…"));
    FitHeight(Counts);
    Records = Table(content_, "Records",
                    {QStringLiteral("Time"), QStringLiteral("Serial"), QStringLiteral("Result"),
                     QStringLiteral("Duration")},
                    QStringLiteral("Last records"));
    Records->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    Records->verticalHeader()->hide();

    // In the order they are shown, for a screen reader as for the others.
    Counts->stackUnder(ReportButton);
    Records->stackUnder(ReportButton);

    auto *bench = new QHBoxLayout;
    bench->addWidget(Bench, 1);
    bench->addWidget(BenchButton);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ReportButton);
    buttons->addStretch(1);
    buttons->addWidget(HelpButton);
    buttons->addWidget(CloseButton);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(JobName);
    column->addWidget(Device);
    column->addWidget(Release);
    column->addWidget(Images);
    column->addWidget(NextSerial);
    column->addLayout(bench);
    column->addWidget(ProgramButton);
    column->addWidget(Result);
    column->addWidget(Counts);
    column->addWidget(Records, 1);
    column->addLayout(buttons);
}

// The report pane, hidden, in its place above the buttons: made after the first paint, or
// when first written to before that.
void TStation::MakeReport()
{
    if (Report)
        return;
    LayOut();
    Report = new QPlainTextEdit(content_);
    Report->setObjectName(QStringLiteral("Report"));
    Report->setAccessibleName(QStringLiteral("Loader report"));
    Report->setReadOnly(true);
    Report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Report->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Report->hide();
    Report->stackUnder(HelpButton);
    auto *column = static_cast<QVBoxLayout *>(content_->layout());
    column->insertWidget(column->count() - 1, Report, 2);
}

// The next serial and the counts are read off the window's thread, which on a busy machine
// would take its time from the first paint, and so is the report pane made. A board programmed
// first reads them when it ends: a read begun during it might count it twice.
void TStation::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (asked_ == 0 && !running_)
        QTimer::singleShot(0, this, [this] {
            if (asked_ == 0 && !running_)
                ShowRecords(true);
            MakeReport();
        });
}

TStation::~TStation() = default;

// The job as it stands: its images are read now, and a released job is compared with its
// release, so that a drift shows before the first board rather than at it.
void TStation::ShowJob()
{
    JobName->setText(QFileInfo(BytesToText(profile_)).completeBaseName());
    JobName->setToolTip(BytesToText(profile_));
    Device->setText(QStringLiteral("Device: %1").arg(BytesToText(params_.DeviceName)));
    QStringList images;
    try {
        const TJobSummary summary =
            SummariseJob(params_, ReadBenchSettings(), places_, profile_, std::nullopt);
        if (summary.Checksums.Flash)
            images << BytesToText("Flash: " + params_.FlashFile + ", " +
                                  ChecksumsText(*summary.Checksums.Flash));
        if (summary.Checksums.EEPROM)
            images << BytesToText(
                "EEPROM: " + (params_.EEPROMFile.empty() ? "serial only" : params_.EEPROMFile) +
                ", " + ChecksumsText(*summary.Checksums.EEPROM));
    } catch (const std::runtime_error &error) {
        images << BytesToText(error.what());
    }
    Images->setText(images.join(QLatin1Char('\n')));

    std::optional<TJobRefusal> drift;
    if (params_.Release)
        drift = CheckRelease(params_, places_);
    if (!params_.Release) {
        Release->setText(QStringLiteral("Not released: the images are read as they are now"));
        Fill(Release, QColor(0xFF, 0xE0, 0x8A), Qt::black);
    } else if (drift) {
        Release->setText(BytesToText(drift->Message));
        Fill(Release, QColor(0xB0, 0, 0), Qt::white);
    } else {
        Release->setText(BytesToText("Release " + ReleaseText(*params_.Release)));
        Unfill(Release);
    }
}

void TStation::ShowBench()
{
    const TPortTiming port = ReadBenchSettings();
    Bench->setText(QStringLiteral("Bench: LPT %1, on-time %2 s, reset delay %3 µs")
                       .arg(port.PortIndex + 1)
                       .arg(port.ErrorOnTime)
                       .arg(port.ResetDelay));
}

// The next serial, and the counts and last records of this station for the job, read from the
// job's record store off the window's thread: "Reading…" until they come, however long a
// shared database takes; of several reads, only the newest is shown.
void TStation::ShowRecords(bool all)
{
    const unsigned asked = ++asked_;
    tallyPending_ = tallyPending_ || all;
    all = tallyPending_;
    NextSerial->setText(QStringLiteral("Reading…"));
    post_.Run(
        [profile = profile_, rule = params_.Serial, release = params_.Release, all] {
            TRecordsRead read;
            read.Next = NextSerialText(profile, rule);
            if (!all)
                return read;
            try {
                TStationTally tally(CurrentStationName(), profile, release, "");
                EachJobRecord(profile, rule ? &*rule : nullptr, "",
                              [&tally](const TUploadRecord &record) { tally.Add(record); });
                read.Tally = std::move(tally);
            } catch (const std::runtime_error &error) {
                read.Error = error.what();
            }
            return read;
        },
        [this, asked](const TRecordsRead &read) {
            if (asked == asked_)
                ShowRecords(read);
        });
}

void TStation::ShowRecords(const TRecordsRead &read)
{
    NextSerial->setText(BytesToText(read.Next));
    if (!read.Error.empty())
        Say(QStringLiteral("The records can't be read: %1").arg(BytesToText(read.Error)));
    if (read.Tally) {
        tally_ = read.Tally;
        tallyPending_ = false;
    }
    ShowTally();
}

void TStation::ShowTally()
{
    const TStationStats stats = tally_ ? tally_->Stats() : TStationStats{};
    int row = 0;
    for (const TCounts &counts : {stats.Today, stats.SinceRelease}) {
        SetCell(Counts, row, 0, QString::number(counts.Passed));
        SetCell(Counts, row, 1, QString::number(counts.Failed));
        SetCell(Counts, row, 2, QString::number(counts.Total()));
        SetCell(Counts, row, 3, BytesToText(YieldText(counts)));
        ++row;
    }
    FitHeight(Counts);

    const std::deque<TUploadRecord> none;
    const std::deque<TUploadRecord> &last = tally_ ? tally_->Last() : none;
    Records->setRowCount(int(last.size()));
    int i = 0;
    for (auto record = last.rbegin(); record != last.rend(); ++record, ++i) {
        const QDateTime start =
            QDateTime::fromString(BytesToText(record->StartUtc), Qt::ISODateWithMs).toLocalTime();
        SetCell(Records, i, 0, start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        SetCell(Records, i, 1, BytesToText(record->Serial));
        SetCell(Records, i, 2, BytesToText(record->Result));
        SetCell(Records, i, 3, QStringLiteral("%1 s").arg(record->DurationMs / 1000.0, 0, 'f', 1));
    }
}

void TStation::ShowResult(const QString &text, int state)
{
    Result->setText(text);
    switch (state) {
    case Passed:
        Fill(Result, QColor(0x1B, 0x5E, 0x20), Qt::white);
        break;
    case Failed:
        Fill(Result, QColor(0xB0, 0, 0), Qt::white);
        break;
    default:
        Unfill(Result);
    }
}

void TStation::Say(const QString &line)
{
    MakeReport();
    QTextCursor cursor(Report->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line);
    Report->verticalScrollBar()->setValue(Report->verticalScrollBar()->maximum());
}

void TStation::ShowReport(bool shown)
{
    MakeReport();
    Report->setVisible(shown);
    ReportButton->setChecked(shown);
    ReportButton->setText(shown ? QStringLiteral("Hide report") : QStringLiteral("Show report"));
}

void TStation::ProgramClick()
{
    if (running_) {
        stopRequested_ = true;
        ProgramButton->setEnabled(false);
        return;
    }
    Program();
}

void TStation::Program()
{
    MakeReport();
    running_ = true;
    stopRequested_ = false;
    ProgramButton->setText(QStringLiteral("Stop"));
    BenchButton->setEnabled(false);
    CloseButton->setEnabled(false);
    Report->clear();
    ShowResult(QStringLiteral("Programming..."), Busy);

    // The upload, records and all, runs on a thread of its own; what it says comes here in
    // order through the window's event queue, so that the window paints and "Stop" answers
    // however long the loader or the records take.
    const auto post = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
    };
    ExecuteHooks hooks;
    hooks.Output = [this, post](const std::string &chunk) {
        post([this, chunk] {
            QString text = decoder_.decode(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
            Say(text.remove(QLatin1Char('\r')));
        });
    };
    hooks.StopRequested = [this] { return stopRequested_.load(); };
    TLineBuffer notes([this, post](const std::string &line) {
        post([this, text = Unprefixed(line)] {
            Say(text + QLatin1Char('\n'));
            // A wait, for another upload from the same folder or for the records, says so
            // where it is looked at.
            if (text.startsWith(QLatin1String("Waiting for"), Qt::CaseInsensitive)) {
                QString shown = text;
                shown[0] = shown[0].toUpper();
                ShowResult(shown, Busy);
            }
        });
    });
    std::ostream err(&notes);
    std::string serial;
    const ExecuteResult *loader = nullptr;
    ExecuteResult ended;
    std::optional<TUploadRecord> recorded;
    QTimer recordsWait;
    recordsWait.setSingleShot(true);
    recordsWait.setInterval(1000);
    connect(&recordsWait, &QTimer::timeout, this,
            [this] { ShowResult(QStringLiteral("Waiting for the records database…"), Busy); });
    const auto steps = [this, post, &recordsWait](bool busy) {
        post([this, busy, &recordsWait] {
            if (busy) {
                recordsWait.start();
                return;
            }
            recordsWait.stop();
            if (Result->text().startsWith(QLatin1String("Waiting for the records database")))
                ShowResult(QStringLiteral("Programming..."), Busy);
        });
    };
    QEventLoop loop;
    const int code = RunAside(this, loop, [&] {
        return UploadProfile(
            profile_, ReadBenchSettings(), places_, hooks, err, LoaderTimeout,
            [this, post](const std::string &line) {
                post([this, line] { Say(BytesToText(line) + QLatin1Char('\n')); });
            },
            [&](const TParams &params, const TRecordedUpload &upload,
                const TRecordedUpload::TEnd *end) {
                const TUploadRecord &record = upload.Record();
                recorded = record;
                const bool text = params.Serial && (params.Serial->Format == TSerialRule::DEC ||
                                                    params.Serial->Format == TSerialRule::HEX);
                serial = text ? record.SerialBytes : record.Serial;
                if (end) {
                    ended = end->Loader;
                    loader = &ended;
                }
            },
            [&](TRecordedUpload &upload) { upload.SetRecordsSteps(steps); });
    });
    recordsWait.stop();
    Say(decoder_.decode(QByteArrayView()));
    // The first line of a refusal says what it was, without its reason in brackets, to be read
    // from afar; the report holds it all.
    std::string why = notes.All().substr(0, notes.All().find('\n'));
    why = why.substr(0, std::min(why.find(" ("), why.find(". ")));
    const TBoardResult result = BoardResult(code, loader, serial, TextToBytes(Unprefixed(why)));
    ShowResult(BytesToText(result.Text), result.Passed ? Passed : Failed);
    if (!result.Passed)
        ShowReport(true);

    running_ = false;
    ProgramButton->setText(QStringLiteral("Program"));
    ProgramButton->setEnabled(true);
    BenchButton->setEnabled(true);
    CloseButton->setEnabled(true);
    ShowJob();
    // The board's record joins the tally; a new day, or a tally still being read (which may
    // or may not hold the board), reads them all again.
    if (recorded && tally_ && !tallyPending_ && tally_->DayStartUtc() == LocalDayStartUtc()) {
        tally_->Add(*recorded);
        ShowTally();
        ShowRecords(false);
    } else {
        ShowRecords(true);
    }
    ProgramButton->setFocus();
}

void TStation::BenchClick()
{
    TBenchDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        ShowBench();
}

void TStation::HelpClick()
{
    THelpViewer::Instance()->Show(BytesToText(places_.StartDir + "/HELPFILE.HLP"),
                                  QStringLiteral("station"));
}

// Enter and Space start a board; neither stops one, since a key pressed for the next board
// must not break off this one: "Stop" takes a click or Esc.
bool TStation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ProgramButton && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!running_)
                RunGuarded([this] { Program(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TStation::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!running_)
            RunGuarded([this] { Program(); });
        return;
    case Qt::Key_Escape:
        if (running_)
            ProgramClick();
        return;
    case Qt::Key_F1:
        RunGuarded([this] { HelpClick(); });
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TStation::closeEvent(QCloseEvent *event)
{
    if (running_) {
        event->ignore();
        return;
    }
    if (THelpViewer *help = THelpViewer::Existing())
        help->close();
    event->accept();
    QCoreApplication::quit();
}

TBenchDialog::TBenchDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BenchDialog"));
    setWindowTitle(QStringLiteral("Bench settings"));
    const TPortTiming port = ReadBenchSettings();
    Port = new QComboBox(this);
    Port->setObjectName(QStringLiteral("Port"));
    Port->addItems({QStringLiteral("LPT 1"), QStringLiteral("LPT 2"), QStringLiteral("LPT 3")});
    Port->setCurrentIndex(port.PortIndex);
    OnTime = new QSpinBox(this);
    OnTime->setObjectName(QStringLiteral("OnTime"));
    OnTime->setRange(0, MaxErrorOnTime);
    OnTime->setSuffix(QStringLiteral(" s"));
    OnTime->setValue(port.ErrorOnTime);
    ResetDelay = new QSpinBox(this);
    ResetDelay->setObjectName(QStringLiteral("ResetDelay"));
    ResetDelay->setRange(MinResetDelay, MaxResetDelay);
    ResetDelay->setSuffix(QStringLiteral(" µs"));
    ResetDelay->setValue(port.ResetDelay);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Port:"), Port);
    form->addRow(QStringLiteral("&On-time after an error:"), OnTime);
    form->addRow(QStringLiteral("&Reset delay:"), ResetDelay);
    form->addRow(new QLabel(QStringLiteral("Kept for this machine, for every job, and used by "
                                           "zelvane --upload when no option is given."),
                            this));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this,
            [this] { RunGuarded([this] { Accept(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TPortTiming TBenchDialog::Settings() const
{
    TPortTiming port;
    port.PortIndex = Port->currentIndex();
    port.ErrorOnTime = OnTime->value();
    port.ResetDelay = ResetDelay->value();
    return port;
}

void TBenchDialog::Accept()
{
    WriteBenchSettings(Settings());
    accept();
}
