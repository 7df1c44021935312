#pragma once

#include "wizard/windows/WizardForm.h"

#include "core/params.h"
#include "job/image_summary.h"
#include "platform/latest_worker.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class TImageView;
class TThreadPost;

namespace Ui
{
class Tst7_screen3;
}

// Image file window: the flash image and, for devices with EEPROM, the EEPROM image.
class Tst7_screen3 : public TWizardForm
{
    Q_OBJECT
  public:
    explicit Tst7_screen3(TWizardJob &job);
    ~Tst7_screen3() override;

    // How the summaries read an image, on their own thread; a test puts a slow disk here.
    static std::function<TImageSummary(const std::string &path, const std::string &name,
                                       const TDeviceArea &area)>
        ReadSummary;

    // Shows the job's flash and EEPROM image files in their fields.
    void ShowSettings(const TParams &params) override;

  protected:
    void FormShow() override;
    // An image file dropped on a field fills it.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    std::unique_ptr<Ui::Tst7_screen3> ui_;

    void NextClick();
    void BrowseFlashClick();
    void BrowseEEPROMClick();
    void ViewFlashClick();
    void ViewEEPROMClick();

    // The summary under an image field and the read that feeds it.
    struct TSummaryLine {
        QLineEdit *Edit = nullptr;
        QLabel *Label = nullptr;
        bool EEPROM = false;
        std::unique_ptr<TImageView> View; // made when first asked for
        QString Path;                     // the field text the summary is about
        QString File;                     // its full path, watched for changes on disk
        unsigned Request = 0;             // the newest read; results of older ones are dropped
        unsigned Shown = 0;               // the read the summary shows
        QString Stamp;                    // the file's time and size when that read began
        QString Fault;                    // the fault the shown summary found, empty when none
    };

    // Reads the image the field names on a thread of its own, so that a large file or one
    // on a slow disk never stops the window; the summary follows when the read ends.
    // With read false, the summary only waits for a read made by the caller.
    void Summarise(TSummaryLine &line, bool read = true);
    // Watches the file the line's field names, and only that.
    void Watch(TSummaryLine &line);
    void ShowSummary(TSummaryLine &line, unsigned request, const TImageSummary &summary);
    void ForgetSummaryUnlessCurrent(TSummaryLine &line);
    // Opens the line's view, or brings it to the front, on the field's file.
    void ShowView(TSummaryLine &line);
    // An open view follows the field's file and the device.
    void FollowInView(TSummaryLine &line);
    // A file rewritten on disk is summarised again, as the view reads it again.
    void FileChanged(const QString &file);
    // Asks whether to go on with the faults of the files as they are now; true when there are
    // none. A summary that is still being read, or older than the file, is read here first.
    bool GoOnDespiteFaults();

    // The device the EEPROM field's image was chosen or restored for.
    std::string eepromDevice_;
    TSummaryLine flashSummary_;
    TSummaryLine eepromSummary_;
    std::unique_ptr<TThreadPost> summaryPost_;
    QFileSystemWatcher *watcher_;
    // One image read at a time, the newest request of each field superseding older ones, so
    // that quick typing holds at most one image in memory.
    TLatestWorker summaryReader_{2};
};

extern Tst7_screen3 *st7_screen3;
