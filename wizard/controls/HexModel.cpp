/*
 * Turns a memory image into table cells and paints them. SetImage works out the lines to show, and
 * the other methods go from a cell to an address through those lines and from the address to a
 * byte, which may be absent. The delegate asks the model for a cell's byte and background and
 * draws the byte from a table of prepared texts, leaving the character column to the base class.
 */
#include "wizard/controls/HexModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace
{

// Pads with zeros to the given number of digits but doesn't cut a longer value: 0xA with two
// digits gives "0A".
QString Hex(std::uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

THexModel::THexModel(QObject *parent)
    : QAbstractTableModel(parent), image_(std::make_shared<TMemoryImage>())
{
}

// The image must not be null, as it is dereferenced here and by the cell lookups. The lines are
// computed last because they are built from the new image and area, and the reset brackets it all
// so that views drop their old indexes.
void THexModel::SetImage(std::shared_ptr<const TMemoryImage> image, const TDeviceArea &area,
                         const std::optional<TAddressRange> &serial)
{
    beginResetModel();
    image_ = std::move(image);
    area_ = area;
    serial_ = serial;
    lines_ = THexLines(*image_, area_);
    endResetModel();
}

void THexModel::SetColours(const QColor &outside, const QColor &serial)
{
    outsideColour_ = outside;
    serialColour_ = serial;
    // An empty table has no corner cells to name in the signal.
    if (rowCount())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole});
}

std::optional<std::uint32_t> THexModel::Address(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() >= TextColumn)
        return std::nullopt;
    return lines_.Address(std::size_t(index.row())) + std::uint32_t(index.column());
}

// The reverse of Address. Rows start at multiples of 16, so the remainder is the column: 0x1234 is
// in column 4. An address on no line gives an invalid index.
QModelIndex THexModel::IndexOf(std::uint32_t address) const
{
    const auto row = lines_.RowOf(address);
    return row ? index(int(*row), int(address % THexLines::Width)) : QModelIndex();
}

std::optional<std::uint8_t> THexModel::Byte(const QModelIndex &index) const
{
    const auto address = Address(index);
    return address ? ImageByteAt(*image_, *address) : std::nullopt;
}

int THexModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(lines_.Count());
}

int THexModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : TextColumn + 1;
}

// With an unknown device no address counts as outside.
bool THexModel::Outside(std::uint32_t address) const
{
    return area_.Known && !area_.Range.Contains(address);
}

bool THexModel::InSerial(std::uint32_t address) const
{
    return serial_ && serial_->Contains(address);
}

QVariant THexModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const std::uint32_t line = lines_.Address(std::size_t(index.row()));
    if (index.column() == TextColumn) {
        if (role != Qt::DisplayRole)
            return {};
        // Starts as 16 spaces, so a gap keeps its place: 41, 00, gap begins "A. ".
        QString text(THexLines::Width, QLatin1Char(' '));
        for (std::uint32_t i = 0; i < THexLines::Width; ++i)
            if (const auto byte = ImageByteAt(*image_, line + i))
                text[i] = *byte >= 0x20 && *byte < 0x7F ? QLatin1Char(char(*byte)) : QChar('.');
        return text;
    }
    const std::uint32_t address = line + std::uint32_t(index.column());
    switch (role) {
    case Qt::DisplayRole:
        if (const auto byte = ImageByteAt(*image_, address))
            return Hex(*byte, 2);
        return {};
    case Qt::BackgroundRole:
        // Checked before the serial field, so a byte that is both outside and in the field gets
        // the warning. A colour not yet set is invalid and paints nothing.
        if (outsideColour_.isValid() && Outside(address) && ImageByteAt(*image_, address))
            return outsideColour_;
        // Blank cells too: the serial is written there whatever the file holds.
        if (serialColour_.isValid() && InSerial(address))
            return serialColour_;
        return {};
    case Qt::ToolTipRole:
        // Four digits up to FFFF, eight beyond: 0x10000 reads 00010000. The row headers follow the
        // same rule.
        return Hex(address, address > 0xFFFF ? 8 : 4) +
               (InSerial(address) ? QStringLiteral(", serial number") : QString());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant THexModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical) {
        const std::uint32_t address = lines_.Address(std::size_t(section));
        return Hex(address, address > 0xFFFF ? 8 : 4);
    }
    return section == TextColumn ? QStringLiteral("Text") : Hex(std::uint32_t(section), 1);
}

THexDelegate::THexDelegate(const THexModel *model, QObject *parent)
    : QStyledItemDelegate(parent), model_(model)
{
    // Each text sits at the index of its own value, so paint can look it up by the byte.
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        bytes_[i].setText(Hex(std::uint32_t(i), 2));
        bytes_[i].setTextFormat(Qt::PlainText);
        bytes_[i].setPerformanceHint(QStaticText::AggressiveCaching);
    }
}

void THexDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    if (index.column() == THexModel::TextColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    // A selected cell shows the highlight in place of any warning or serial background.
    if (selected) {
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    } else {
        // The index goes straight to model_, so the view must use that model itself, not a proxy
        // over it.
        const QVariant background = model_->data(index, Qt::BackgroundRole);
        if (background.isValid())
            painter->fillRect(option.rect, background.value<QColor>());
    }
    if (const auto byte = model_->Byte(index)) {
        // Preparing all 256 texts is the costly step, so it is done on a change of font and not
        // for each cell. Views with different fonts sharing one delegate would repeat it at every
        // switch.
        if (option.font != font_) {
            font_ = option.font;
            for (QStaticText &text : bytes_)
                text.prepare(QTransform(), font_);
        }
        const QStaticText &text = bytes_[*byte];
        painter->setFont(font_);
        painter->setPen(
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QSizeF size = text.size();
        painter->drawStaticText(
            QPointF(option.rect.x() + (option.rect.width() - size.width()) / 2,
                    option.rect.y() + (option.rect.height() - size.height()) / 2),
            text);
    }
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies the base part of the option, which holds the rectangle, state and palette.
        focus.QStyleOption::operator=(option);
        focus.backgroundColor = option.palette.color(group, QPalette::Highlight);
        const QWidget *widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}
