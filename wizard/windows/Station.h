#pragma once

#include "core/params.h"
#include "job/records/record_store.h"
#include "job/stats.h"
#include "job/upload_checks.h"
#include "wizard/controls/ThreadPost.h"

#include <QDialog>
#include <QStringDecoder>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The production station: one window in which a technician programs board after board of one
// saved job with one key, and reads the result across the bench. Nothing of the job can be
// changed here; the bench's own settings can.
class TStation : public QWidget
{
    Q_OBJECT
  public:
    // Shows an error box and returns nothing when the profile can't be loaded.
    static std::unique_ptr<TStation> Open(const std::string &profile, const TUploadPlaces &places);
    ~TStation() override;

    // How long an upload waits for the loader; tests shorten it.
    static int LoaderTimeout;

    bool Running() const { return running_; }

    QLabel *JobName;
    QLabel *Device;
    QLabel *Release; // the fingerprint, or the strip saying the job isn't released (or drifted)
    QLabel *Images;  // each image's checksums
    QLabel *NextSerial;
    QLabel *Bench;
    QPushButton *BenchButton;
    QPushButton *ProgramButton; // "Program", "Stop" while it runs
    QLabel *Result;
    // Made when the window first shows, or a board is programmed before that.
    QTableWidget *Counts = nullptr;
    QTableWidget *Records = nullptr;
    QPushButton *ReportButton;
    QPlainTextEdit *Report = nullptr; // made once the window has painted
    QPushButton *HelpButton;
    QPushButton *CloseButton;

    // The window goes on the screen before its contents are laid out (see Station.cpp).
    void setVisible(bool visible) override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    TStation(const std::string &profile, const TParams &params, const TUploadPlaces &places);

    void LayOut();
    void MakeReport();
    void ProgramClick();
    void Program();
    void BenchClick();
    void HelpClick();
    void ShowReport(bool shown);
    void ShowJob();
    void ShowBench();
    // What the job's store holds for the window, read off its thread.
    struct TRecordsRead {
        std::string Next;                   // the next serial's line
        std::optional<TStationTally> Tally; // when all records were read
        std::string Error;                  // why the records can't be read
    };
    // Reads the next serial, and with all every record of the job into a new tally.
    void ShowRecords(bool all);
    void ShowRecords(const TRecordsRead &read);
    void ShowTally();
    void ShowResult(const QString &text, int state);
    void Say(const QString &line);

    // Everything the window shows; hidden until the window is on the screen.
    QWidget *content_;
    std::string profile_;
    TParams params_;
    TUploadPlaces places_;
    bool running_ = false;
    std::atomic<bool> stopRequested_{false};
    QStringDecoder decoder_;
    TThreadPost post_{this};
    unsigned asked_ = 0;
    // Read once, then kept up with the boards programmed here: a store of a million records is
    // read again only when the day changes.
    std::optional<TStationTally> tally_;
    bool tallyPending_ = false;
};

// The bench's port, on-time and reset delay, kept per machine (BenchSettings.h).
class TBenchDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit TBenchDialog(QWidget *parent = nullptr);

    // The settings as shown; written when "OK" is pressed.
    TPortTiming Settings() const;

    QComboBox *Port;
    QSpinBox *OnTime;
    QSpinBox *ResetDelay;

  private:
    void Accept();
};
