#pragma once

#include "wizard/WizardForm.h"

#include "core/params.h"
#include "job/image_summary.h"
#include "platform/latest_worker.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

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
        unsigned Request = 0;             // the newest read; results of older ones are dropped
        QString Fault;                    // the fault the shown summary found, empty when none
    };

    // Reads the image the field names on a thread of its own, so that a large file or one
    // on a slow disk never stops the window; the summary follows when the read ends.
    void Summarise(TSummaryLine &line);
    void ShowSummary(TSummaryLine &line, unsigned request, const TImageSummary &summary);
    void ForgetSummaryUnlessCurrent(TSummaryLine &line);
    // Opens the line's view, or brings it to the front, on the field's file.
    void ShowView(TSummaryLine &line);
    // An open view follows the field's file and the device.
    void FollowInView(TSummaryLine &line);
    // Asks whether to go on with the faults the summaries found; true when there are none.
    bool GoOnDespiteFaults();

    // The device the EEPROM field's image was chosen or restored for.
    std::string eepromDevice_;
    TSummaryLine flashSummary_;
    TSummaryLine eepromSummary_;
    std::unique_ptr<TThreadPost> summaryPost_;
    // One image read at a time, the newest request of each field superseding older ones, so
    // that quick typing holds at most one image in memory.
    TLatestWorker summaryReader_{2};
};

extern Tst7_screen3 *st7_screen3;
