/*
 * Shows a memory image as a summary, a map and a table of bytes, and keeps them in step with the
 * file on disk. Follow notes what to show and calls Read, which loads the image and the device's
 * memory area through TThreadPost and passes the result to Show. A change of the watched file
 * starts Read again. Each read takes a new number from request_, and Show drops a result whose
 * number is no longer the latest. The map and the address box both move the table through GoTo.
 */
#include "wizard/windows/ImageView.h"

#include "formats/memory_map.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/Controls.h"
#include "wizard/controls/HexModel.h"
#include "wizard/controls/MemoryMapView.h"
#include "wizard/controls/TextBytes.h"
#include "wizard/controls/ThreadPost.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

// What one read brings back to Show. Image is set even when the read fails, to an empty image, so
// Show can dereference it without a check; Error is then the reason.
struct TImageView::TRead {
    std::shared_ptr<const TMemoryImage> Image;
    TDeviceArea Area;
    std::string Error;
};

TImageView::TImageView(const QString &memory)
    : memory_(memory), summary_(new QLabel), map_(new TMemoryMapView), told_(new QLabel),
      address_(new QLineEdit), table_(new QTableView), model_(new THexModel(this)),
      watcher_(new QFileSystemWatcher(this)), post_(std::make_unique<TThreadPost>(this))
{
    setWindowTitle(QStringLiteral("ST7 Zelvane - %1 image").arg(memory));
    setObjectName(memory + QStringLiteral("View"));
    summary_->setObjectName(QStringLiteral("SummaryLabel"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    map_->setObjectName(QStringLiteral("MemoryMap"));
    told_->setObjectName(QStringLiteral("RegionLabel"));

    auto *goTo = new QLabel(QStringLiteral("&Go to address:"));
    goTo->setBuddy(address_);
    address_->setObjectName(QStringLiteral("AddressEdit"));
    // Room for twice the longest address with its prefix, ten characters.
    address_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0x00000000")) * 2);
    auto *copy = new QPushButton(QStringLiteral("&Copy"));
    copy->setObjectName(QStringLiteral("CopyButton"));
    copy->setAccessibleDescription(QStringLiteral("Copy the selected bytes as hex text"));
    auto *row = new QHBoxLayout;
    row->addWidget(goTo);
    row->addWidget(address_);
    row->addStretch();
    row->addWidget(copy);

    table_->setObjectName(QStringLiteral("HexTable"));
    table_->setAccessibleName(QStringLiteral("Bytes"));
    table_->setModel(model_);
    table_->setItemDelegate(new THexDelegate(model_, table_));
    table_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    // Fixed sizes: a header that measured its sections would visit every row of 64 KB.
    const QFontMetrics metrics(table_->font());
    for (QHeaderView *header : {table_->horizontalHeader(), table_->verticalHeader()}) {
        header->setFont(table_->font());
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    table_->verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    // Three digits wide: the two of a byte and one of space.
    table_->horizontalHeader()->setDefaultSectionSize(
        metrics.horizontalAdvance(QStringLiteral("000")));
    // Lifts the style's own minimum, which could otherwise keep the byte columns wider than that.
    table_->horizontalHeader()->setMinimumSectionSize(0);
    table_->setColumnWidth(THexModel::TextColumn, metrics.horizontalAdvance(QString(
                                                      THexLines::Width + 2, QLatin1Char('0'))));

    // Esc closes the view, as it closes help.
    auto *closeAction = new QAction(this);
    closeAction->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(closeAction);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    auto *copyAction = new QAction(table_);
    copyAction->setShortcut(QKeySequence::Copy);
    // Works only while the table has the focus, so the copy key in the address box still copies
    // the text there.
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(copyAction);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(map_);
    layout->addWidget(told_);
    layout->addLayout(row);
    layout->addWidget(table_, 1);
    resize(table_->horizontalHeader()->length() + 80, 480);
    // changeEvent only answers later palette changes, so the first colours are set here.
    UseColours();

    ConnectHandler(copy, &QPushButton::clicked, this, &TImageView::CopySelection);
    ConnectHandler(copyAction, &QAction::triggered, this, &TImageView::CopySelection);
    connect(address_, &QLineEdit::returnPressed, this,
            [this] { RunGuarded([&] { GoToAddress(address_->text()); }); });
    connect(map_, &TMemoryMapView::RegionTold, told_, &QLabel::setText);
    connect(map_, &TMemoryMapView::RegionActivated, this, &TImageView::GoTo);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this,
            [this] { RunGuarded([&] { Read(); }); });
}

TImageView::~TImageView() = default;

void TImageView::Follow(const QString &path, const std::string &startDir, const std::string &device,
                        bool eeprom, const std::optional<TAddressRange> &serial)
{
    // The former file's watch must end first, or its changes would go on starting reads. Qt warns
    // when asked to remove an empty list, hence the check.
    if (!watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    // Made absolute so that the watcher and the later checks in Show use the same text, whatever
    // the current directory. An empty path stays empty, as that stands for "no file" throughout.
    path_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    startDir_ = startDir;
    device_ = device;
    eeprom_ = eeprom;
    serial_ = serial;
    if (!path_.isEmpty())
        watcher_->addPath(path_);
    Read();
}

void TImageView::Read()
{
    // Numbers this read. If read 1 is slow and Follow starts read 2 meanwhile, Show(1) finds
    // request_ at 2 and leaves the window alone.
    const unsigned request = ++request_;
    summary_->setText(path_.isEmpty() ? QStringLiteral("No file named")
                                      : QStringLiteral("Reading..."));
    SetWarningColour(summary_, false);
    const std::string path = TextToBytes(path_);
    const std::string name = TextToBytes(QFileInfo(path_).fileName());
    // The work gets copies of the members, since Follow may change them while it runs. Only the
    // second function touches the widgets.
    post_->Run(
        [path, name, startDir = startDir_, device = device_, eeprom = eeprom_] {
            TRead read;
            read.Area = eeprom ? DeviceEEPROM(startDir, device) : DeviceFlash(startDir, device);
            try {
                read.Image = std::make_shared<const TMemoryImage>(
                    path.empty() ? TMemoryImage() : ReadImageFile(path, name));
            } catch (const std::exception &error) {
                // A failed read shows the device's memory with no image in it, beside the message.
                read.Image = std::make_shared<const TMemoryImage>();
                read.Error = error.what();
            }
            return read;
        },
        [this, request](const TRead &read) { Show(request, read); });
}

void TImageView::Show(unsigned request, const TRead &read)
{
    if (request != request_)
        return;
    // An editor that saves by writing a new file and renaming it ends the watch on the old one.
    if (!path_.isEmpty() && !watcher_->files().contains(path_) && QFileInfo::exists(path_))
        watcher_->addPath(path_);
    // Worked out once, for both the fit check and the map.
    const std::vector<TMapRegion> regions = MemoryMap(*read.Image, read.Area);
    // With no error and no path, neither branch runs and "No file named" from Read stays.
    if (!read.Error.empty()) {
        summary_->setText(BytesToText(read.Error));
    } else if (!path_.isEmpty()) {
        summary_->setText(QFileInfo(path_).fileName() + QStringLiteral(": ") +
                          ImageFormatName(read.Image->Format) +
                          QStringLiteral(", %1 bytes").arg(read.Image->ByteCount()));
    }
    // Warns of a failed read or of an image that doesn't fit the device. An empty image is no
    // reason to warn.
    SetWarningColour(summary_,
                     !read.Error.empty() || (!read.Image->Empty() && !ImageFits(regions)));
    setWindowTitle(
        QStringLiteral("ST7 Zelvane - %1 image").arg(memory_) +
        (path_.isEmpty() ? QString() : QStringLiteral(": ") + QFileInfo(path_).fileName()));
    model_->SetImage(read.Image, read.Area, serial_);
    map_->SetMap(read.Area, regions, serial_);
    // What was told about a region or address belonged to the former image.
    told_->clear();
    // Sent last, so a listener finds the whole window up to date.
    emit Shown();
}

void TImageView::GoToAddress(const QString &text)
{
    // "$8000" and "0x8000" both become "8000", which is read as hex and gives 32768. The prefix is
    // taken off first so that it doesn't count towards the eight digits allowed.
    QString digits = text.trimmed();
    if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    else if (digits.startsWith(QLatin1Char('$')))
        digits.remove(0, 1);
    bool ok = false;
    // More than eight digits can't be a 32-bit address, so they aren't converted and ok stays
    // false. Empty text and characters that aren't hex digits make toUInt clear it too.
    const std::uint32_t address = digits.size() <= 8 ? digits.toUInt(&ok, 16) : 0;
    if (!ok) {
        told_->setText(QStringLiteral("\"%1\" is no hex address").arg(text));
        return;
    }
    GoTo(address);
}

void TImageView::GoTo(std::uint32_t address)
{
    // The index is invalid when no row shows the address; the selection then stays where it was.
    const QModelIndex index = model_->IndexOf(address);
    if (!index.isValid()) {
        told_->setText(BytesToText(AddressRangeText({address, address})) +
                       QStringLiteral(" is neither in the device's memory nor in the image"));
        return;
    }
    table_->setCurrentIndex(index);
    table_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Moves the focus from the address box or map, so the arrow keys go on from the byte found.
    table_->setFocus();
}

void TImageView::CopySelection()
{
    // A set puts the addresses in order and holds each one once, even when a line's bytes and its
    // characters are both selected.
    std::set<std::uint32_t> addresses;
    for (const QModelIndex &index : table_->selectionModel()->selectedIndexes()) {
        // A cell without an address of its own is one of the characters beside the bytes.
        if (const auto address = model_->Address(index)) {
            addresses.insert(*address);
        } else {
            // The characters stand for the whole line.
            const std::uint32_t line = model_->Lines().Address(std::size_t(index.row()));
            // A line that starts at 0x8000 adds 0x8000 up to 0x8000 + Width - 1.
            for (std::uint32_t i = 0; i < THexLines::Width; ++i)
                addresses.insert(line + i);
        }
    }
    // With nothing selected the clipboard keeps what it had.
    if (addresses.empty())
        return;
    QGuiApplication::clipboard()->setText(BytesToText(
        HexText(model_->Image(), std::vector<std::uint32_t>(addresses.begin(), addresses.end()))));
}

// Light and dark palettes each get a warning colour their text reads on.
void TImageView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        UseColours();
}

void TImageView::UseColours()
{
    // Both fills come from the current palette, so this must run again after each palette change.
    model_->SetColours(WarningFill(palette()), SerialFill(palette()));
}
