#pragma once

#include "formats/catalogue.h"
#include "formats/memory_map.h"

#include <QWidget>

#include <optional>
#include <vector>

// The device's memory drawn to scale as a bar, the image's regions laid over it, the vectors
// marked at the top of flash, the serial number's field in a colour of its own and anything
// outside the memory in blocks of the warning colour at the ends. A region is told by hovering or
// by the arrow keys, and activated by a click, Enter or Space.
class TMemoryMapView : public QWidget
{
    Q_OBJECT
  public:
    explicit TMemoryMapView(QWidget *parent = nullptr);

    // serial: the serial number's field in this memory, if the job writes one there.
    void SetMap(const TDeviceArea &area, std::vector<TMapRegion> regions,
                const std::optional<TAddressRange> &serial = std::nullopt);
    const std::vector<TMapRegion> &Regions() const { return regions_; }
    // The region told last, by hover or keys; -1 for none.
    int CurrentRegion() const { return current_; }
    void SetCurrentRegion(int region);
    // Where region's rectangle lies in the widget.
    QRect RegionRect(int region) const;
    // Where the serial number's field is drawn; only with one.
    QRect SerialRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // The user told a region (its text) or activated one (its first address).
    void RegionTold(const QString &text);
    void RegionActivated(std::uint32_t address);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    int RegionAt(const QPoint &point) const;
    QRect BarRect() const;
    // Addresses inside the device's memory, to scale, at least minWidth pixels wide.
    QRect SpanRect(const TAddressRange &span, int minWidth) const;
    QString RegionName(int region) const;

    TDeviceArea area_;
    std::vector<TMapRegion> regions_;
    std::optional<TAddressRange> vectors_;
    std::optional<TAddressRange> serial_;
    bool outsideBelow_ = false;
    bool outsideAbove_ = false;
    int current_ = -1;
};

// The warning colour for filling an area under text of the palette's own colour: a red light
// enough for dark text on a light palette and dark enough for light text on a dark one.
QColor WarningFill(const QPalette &palette);

// The serial number's bytes: a green under the palette's own text, light or dark.
QColor SerialFill(const QPalette &palette);
