/*
 * Draws a device's memory as a bar with the image's regions on it and lets the user point at them,
 * step through them and activate them. SetMap stores the area and regions and derives what the
 * layout needs: the vectors, the serial field and which sides need a block for outside bytes.
 * RegionRect and SerialRect give the geometry for painting, hit testing and tooltips alike, so
 * what is drawn is what can be hit. Hover, clicks, keys and focus lead to SetCurrentRegion, which
 * announces the region through RegionTold; activation then sends an address through
 * RegionActivated.
 */
#include "wizard/controls/MemoryMapView.h"

#include "wizard/controls/TextBytes.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace
{

// Blocks for the bytes outside, of a fixed width: to scale, bytes at 0x08000000 would push
// the device's memory out of sight.
constexpr int OutsideWidth = 56;
constexpr int Margin = 6;
constexpr int BarHeight = 36;

// Formats a range of one address, so the labels are written the way the range texts are.
QString Address(std::uint32_t address)
{
    return BytesToText(AddressRangeText({address, address}));
}

} // namespace

QColor WarningFill(const QPalette &palette)
{
    // The lightness of the Base colour, on a scale of 0 to 255, tells a light palette from a dark
    // one.
    return palette.color(QPalette::Base).lightness() > 128 ? QColor(0xF2, 0x8B, 0x82)
                                                           : QColor(0x8C, 0x1D, 0x18);
}

QColor SerialFill(const QPalette &palette)
{
    return palette.color(QPalette::Base).lightness() > 128 ? QColor(0xB4, 0xE0, 0x9E)
                                                           : QColor(0x2C, 0x5A, 0x26);
}

TMemoryMapView::TMemoryMapView(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and hovering would tell
    // nothing.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Memory map"));
}

// The regions must be in ascending order when the area is unknown, because SpanRect then takes its
// scale from the first and the last.
void TMemoryMapView::SetMap(const TDeviceArea &area, std::vector<TMapRegion> regions,
                            const std::optional<TAddressRange> &serial)
{
    area_ = area;
    regions_ = std::move(regions);
    vectors_ = VectorRegion(area);
    // The field is drawn to the scale of the device's memory, so only where that is known.
    serial_ = area.Known && !regions_.empty() ? serial : std::nullopt;
    // A region starting before the device's memory counts as below, any other outside one as
    // above. BarRect makes room just on the sides that need it.
    outsideBelow_ = outsideAbove_ = false;
    for (const TMapRegion &r : regions_)
        if (r.Kind == TMapRegion::Outside)
            (r.Range.First < area.Range.First ? outsideBelow_ : outsideAbove_) = true;
    // The old number would point into the previous list of regions.
    current_ = -1;
    // Screen readers read the regions as a list in the description.
    QStringList lines;
    for (int i = 0; i < int(regions_.size()); ++i)
        lines << RegionName(i);
    if (vectors_)
        lines << BytesToText(AddressRangeText(*vectors_)) + QStringLiteral(", interrupt vectors");
    if (serial_)
        lines << BytesToText(SerialFieldText(*serial_));
    setAccessibleDescription(lines.join(QLatin1Char('\n')));
    update();
}

QString TMemoryMapView::RegionName(int region) const
{
    return BytesToText(RegionText(regions_[std::size_t(region)], area_));
}

QSize TMemoryMapView::sizeHint() const
{
    return {480, minimumSizeHint().height()};
}

// Leaves at least 120 pixels beside the two outside blocks, and a line of text both above and
// below the bar.
QSize TMemoryMapView::minimumSizeHint() const
{
    return {2 * OutsideWidth + 120, BarHeight + 2 * Margin + 2 * fontMetrics().height() + 4};
}

// Each side with outside regions gives up 56 + 6 pixels. In a widget 480 wide the bar runs from 6
// for 468 pixels; with regions below it starts at 68 and is 406 wide.
QRect TMemoryMapView::BarRect() const
{
    QRect bar(Margin, Margin + fontMetrics().height(), width() - 2 * Margin, BarHeight);
    if (outsideBelow_)
        bar.setLeft(bar.left() + OutsideWidth + Margin);
    if (outsideAbove_)
        bar.setRight(bar.right() - OutsideWidth - Margin);
    return bar;
}

QRect TMemoryMapView::RegionRect(int region) const
{
    const TMapRegion &r = regions_[std::size_t(region)];
    const QRect bar = BarRect();
    if (r.Kind == TMapRegion::Outside) {
        // The outside regions on one side share its block, side by side.
        int index = 0, count = 0;
        for (int i = 0; i < int(regions_.size()); ++i) {
            const TMapRegion &o = regions_[std::size_t(i)];
            if (o.Kind == TMapRegion::Outside &&
                (o.Range.First < area_.Range.First) == (r.Range.First < area_.Range.First)) {
                index += i < region;
                ++count;
            }
        }
        const int left = r.Range.First < area_.Range.First ? Margin : bar.right() + 1 + Margin;
        // Widths are differences of rounded edges, so the shares leave no gaps and fill the block
        // exactly: three regions get 18, 19 and 19 of the 56 pixels.
        return QRect(left + OutsideWidth * index / count, bar.top(),
                     OutsideWidth * (index + 1) / count - OutsideWidth * index / count,
                     bar.height());
    }
    // Image bytes at least four pixels wide, so that one byte in 60 KB still shows and can be
    // pointed at.
    return SpanRect(r.Range, r.Kind == TMapRegion::Image ? 4 : 1);
}

// Needs a known area or at least one region. The arithmetic is in double, so that one past the
// last address can't wrap round to 0 at 0xFFFFFFFF.
QRect TMemoryMapView::SpanRect(const TAddressRange &r, int minWidth) const
{
    const double first = area_.Known ? area_.Range.First : regions_.front().Range.First;
    const double span = (area_.Known ? area_.Range.Last : regions_.back().Range.Last) - first + 1;
    const QRect inside = BarRect().adjusted(1, 1, -1, -1);
    int x0 = inside.left() + int((r.First - first) / span * inside.width());
    // The right edge is that of the address after the last, so a region ends exactly where an
    // adjoining one starts.
    const int x1 = inside.left() + int((double(r.Last) + 1 - first) / span * inside.width());
    const int width = std::max(minWidth, x1 - x0);
    // Moves a widened span back inside the bar. For memory 8000 to FFFF in a widget 480 wide, the
    // byte at FFFF starts at 472 and is one pixel wide; widened to 4 it has to start at 469.
    x0 = std::min(x0, inside.right() + 1 - width);
    return QRect(x0, inside.top(), width, inside.height());
}

// Call only while serial_ is set, as it is dereferenced unchecked.
QRect TMemoryMapView::SerialRect() const
{
    // The lower half of the bar, so that the image under the field still shows above it.
    QRect field = SpanRect(*serial_, 6);
    field.setTop(field.top() + field.height() / 2);
    return field;
}

void TMemoryMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &p = palette();
    painter.fillRect(rect(), p.color(QPalette::Window));
    // With no regions there may be nothing for SpanRect to take a scale from.
    if (regions_.empty())
        return;
    const QRect bar = BarRect();
    const QColor warning = WarningFill(p);
    // Image bytes last, so that a short region widened to four pixels is not covered by the
    // unused space beside it.
    for (const TMapRegion::TKind kind :
         {TMapRegion::Unused, TMapRegion::Outside, TMapRegion::Image})
        for (int i = 0; i < int(regions_.size()); ++i)
            if (regions_[std::size_t(i)].Kind == kind)
                painter.fillRect(RegionRect(i),
                                 kind == TMapRegion::Image     ? p.color(QPalette::Highlight)
                                 : kind == TMapRegion::Outside ? warning
                                                               : p.color(QPalette::Base));
    painter.setPen(p.color(QPalette::WindowText));
    // A one-pixel pen draws the right and bottom edges just past the rectangle, hence the -1 here
    // and on the other outlines.
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    if (vectors_) {
        // Hatched, so that the vectors show over image and unused space alike.
        painter.fillRect(SpanRect(*vectors_, 6),
                         QBrush(p.color(QPalette::WindowText), Qt::BDiagPattern));
        painter.drawText(QRect(0, 0, bar.right() + 1, bar.top()), Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("vectors"));
    }
    const int textTop = bar.bottom() + 3;
    const int lineHeight = fontMetrics().height();
    // Filled with the space the two end addresses really take, for placing the serial label below.
    // That label needs a known area, so both are set by then.
    QRect firstText, lastText;
    if (area_.Known) {
        painter.drawText(QRect(bar.left(), textTop, bar.width(), lineHeight), Qt::AlignLeft,
                         Address(area_.Range.First), &firstText);
        painter.drawText(QRect(bar.left(), textTop, bar.width(), lineHeight), Qt::AlignRight,
                         Address(area_.Range.Last), &lastText);
        painter.drawText(QRect(bar.left(), 0, bar.width(), bar.top()),
                         Qt::AlignLeft | Qt::AlignBottom,
                         BytesToText(area_.Memory + " of " + area_.Device));
    }
    for (int i = 0; i < int(regions_.size()); ++i) {
        const TMapRegion &r = regions_[std::size_t(i)];
        if (r.Kind != TMapRegion::Outside)
            continue;
        const QRect block = RegionRect(i);
        painter.drawRect(block.adjusted(0, 0, -1, -1));
        // Only the first address is written, since a block is too narrow for a range; the full
        // text is in the tooltip.
        painter.drawText(QRect(block.left(), textTop, block.width() + Margin, lineHeight),
                         Qt::AlignLeft, Address(r.Range.First));
    }
    if (serial_) {
        const QRect field = SerialRect();
        painter.fillRect(field, SerialFill(p));
        painter.drawRect(field.adjusted(0, 0, -1, -1));
        // Named under the bar where the addresses at its ends leave room; the list read by
        // screen readers and the tooltip name it always.
        const QString name = QStringLiteral("serial");
        const int width = fontMetrics().horizontalAdvance(name);
        const QRect label(field.center().x() - width / 2, textTop, width, lineHeight);
        if (!label.intersects(firstText.adjusted(-Margin, 0, Margin, 0)) &&
            !label.intersects(lastText.adjusted(-Margin, 0, Margin, 0)) && label.left() >= 0 &&
            label.right() < this->width())
            painter.drawText(label, Qt::AlignCenter, name);
    }
    // Hovering sets current_ too, but the dotted frame marks the keyboard's place and so needs the
    // focus.
    if (current_ >= 0 && hasFocus()) {
        QPen pen(p.color(QPalette::WindowText), 2, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(RegionRect(current_).adjusted(1, 1, -1, -1));
    }
}

// Of two image regions that overlap through widening, the later one wins, as it is also painted on
// top. Returns -1 when the point is on no region.
int TMemoryMapView::RegionAt(const QPoint &point) const
{
    // Image bytes win over the unused space they are drawn over.
    int found = -1;
    for (int i = 0; i < int(regions_.size()); ++i)
        if (RegionRect(i).contains(point) &&
            (found < 0 || regions_[std::size_t(i)].Kind != TMapRegion::Unused))
            found = i;
    return found;
}

void TMemoryMapView::SetCurrentRegion(int region)
{
    // Numbers out of range are ignored, which lets the Right key run past the last region and
    // focus arrive on an empty map.
    if (region < 0 || region >= int(regions_.size()))
        return;
    current_ = region;
    const QString text = RegionName(region);
    setAccessibleName(QStringLiteral("Memory map: ") + text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    update();
    emit RegionTold(text);
}

void TMemoryMapView::mouseMoveEvent(QMouseEvent *event)
{
    // Tested before the regions because the field is drawn over them. The current region stays as
    // it was.
    if (serial_ && SerialRect().contains(event->position().toPoint())) {
        const QString text = BytesToText(SerialFieldText(*serial_));
        emit RegionTold(text);
        QToolTip::showText(event->globalPosition().toPoint(), text, this, SerialRect());
        return;
    }
    const int region = RegionAt(event->position().toPoint());
    // Off the regions the tooltip goes but current_ stays, so the arrow keys carry on from the
    // region told last.
    if (region < 0) {
        QToolTip::hideText();
        return;
    }
    SetCurrentRegion(region);
    QToolTip::showText(event->globalPosition().toPoint(), RegionName(region), this,
                       RegionRect(region));
}

void TMemoryMapView::mousePressEvent(QMouseEvent *event)
{
    // The field takes the click from the region beneath it and activates its own first address,
    // not the region's.
    if (event->button() == Qt::LeftButton && serial_ &&
        SerialRect().contains(event->position().toPoint())) {
        emit RegionTold(BytesToText(SerialFieldText(*serial_)));
        emit RegionActivated(serial_->First);
        return;
    }
    const int region = RegionAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || region < 0)
        return;
    // Listeners get the region's text before its address.
    SetCurrentRegion(region);
    emit RegionActivated(regions_[std::size_t(region)].Range.First);
}

void TMemoryMapView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // With nothing current, -1 - 1 is raised to 0, so either direction starts at the first
        // region; Left at the first region stays there.
        SetCurrentRegion(std::max(0, current_ - 1));
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        SetCurrentRegion(current_ + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current_ >= 0)
            emit RegionActivated(regions_[std::size_t(current_)].Range.First);
        break;
    default:
        // Keys not used here go to the base class, which passes them on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void TMemoryMapView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // A region already told by hovering is kept as the starting point for the keys.
    if (current_ < 0)
        SetCurrentRegion(0);
    // SetCurrentRegion isn't called when a region was already current, so the focus frame needs
    // its own repaint.
    update();
}

void TMemoryMapView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Repaints without the frame; current_ is kept for when the focus returns.
    update();
}
