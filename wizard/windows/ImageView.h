#pragma once

#include "formats/catalogue.h"
#include "formats/image.h"
#include "formats/memory_map.h"

#include <QWidget>

#include <memory>
#include <string>

class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QTableView;
class THexModel;
class TMemoryMapView;
class TThreadPost;

// A window of its own that shows an image against the device's memory: the memory map above,
// the bytes below. It follows one file, read on a thread of its own as the image window's
// summary is, and reads it again when it changes on disk.
class TImageView : public QWidget
{
    Q_OBJECT
  public:
    // memory: "Flash" or "EEPROM", for the caption.
    explicit TImageView(const QString &memory);
    ~TImageView() override;

    // Shows the image at path against the flash or EEPROM of the device in the catalogue of
    // startDir; an empty path shows the memory alone. serial: the job's serial number field in
    // that memory, marked in the map and the bytes.
    void Follow(const QString &path, const std::string &startDir, const std::string &device,
                bool eeprom, const std::optional<TAddressRange> &serial = std::nullopt);

    // Selects the byte at the address typed in (hex, "0x" or "$" before it allowed) and
    // scrolls to it; says so when no row shows it.
    void GoToAddress(const QString &text);
    // The selected bytes as hex text on the clipboard.
    void CopySelection();

  signals:
    // A read has been shown, for tests and the benchmark.
    void Shown();

  private:
    struct TRead;
    void Read();
    void Show(unsigned request, const TRead &read);
    void GoTo(std::uint32_t address);
    void changeEvent(QEvent *event) override;
    void UseColours();

    QString memory_;
    QString path_;
    std::string startDir_;
    std::string device_;
    bool eeprom_ = false;
    std::optional<TAddressRange> serial_;
    unsigned request_ = 0;

    QLabel *summary_;
    TMemoryMapView *map_;
    QLabel *told_;
    QLineEdit *address_;
    QTableView *table_;
    THexModel *model_;
    QFileSystemWatcher *watcher_;
    std::unique_ptr<TThreadPost> post_;
};
