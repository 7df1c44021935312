#pragma once

#include "formats/catalogue.h"
#include "formats/image.h"
#include "formats/memory_map.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <array>

#include <memory>

// The bytes of an image as a hex view shows them: a row per 16-byte line of the device's
// address space (THexLines), a column per byte and one for their characters. Addresses the
// image leaves empty are blank, never FF; bytes outside the device's memory get the warning
// background, and the serial number's field a background of its own.
class THexModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    static constexpr int TextColumn = THexLines::Width;

    explicit THexModel(QObject *parent = nullptr);

    void SetImage(std::shared_ptr<const TMemoryImage> image, const TDeviceArea &area,
                  const std::optional<TAddressRange> &serial = std::nullopt);
    void SetColours(const QColor &outside, const QColor &serial);

    const TMemoryImage &Image() const { return *image_; }
    const THexLines &Lines() const { return lines_; }
    // The address a byte cell shows; nothing for the text column.
    std::optional<std::uint32_t> Address(const QModelIndex &index) const;
    QModelIndex IndexOf(std::uint32_t address) const;
    // The byte a byte cell shows; nothing for a gap or the text column.
    std::optional<std::uint8_t> Byte(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    bool Outside(std::uint32_t address) const;
    bool InSerial(std::uint32_t address) const;

    std::shared_ptr<const TMemoryImage> image_;
    TDeviceArea area_;
    THexLines lines_;
    std::optional<TAddressRange> serial_;
    QColor outsideColour_;
    QColor serialColour_;
};

// Paints the cells of a THexModel as the style's own delegate would, without its per-cell
// text layout: the 256 byte texts are laid out once, so that scrolling 64 KB paints each
// frame in a fraction of the 16 ms a frame has.
class THexDelegate : public QStyledItemDelegate
{
  public:
    THexDelegate(const THexModel *model, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

  private:
    const THexModel *model_;
    // Laid out again for another font.
    mutable std::array<QStaticText, 256> bytes_;
    mutable QFont font_;
};
