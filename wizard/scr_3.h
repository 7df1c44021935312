#pragma once

#include "wizard/WizardForm.h"

#include <QString>

#include <memory>

class QLabel;
class QLineEdit;
struct TImageSummary;

namespace Ui {
class Tst7_screen3;
}

// Image file window: the flash image and, for devices with EEPROM, the EEPROM image.
class Tst7_screen3 : public TWizardForm {
    Q_OBJECT
public:
    Tst7_screen3();
    ~Tst7_screen3() override;

    std::unique_ptr<Ui::Tst7_screen3> ui;

protected:
    void FormShow() override;

private:
    void Button2Click();
    void Button3Click();
    void Button5Click();
    void Button6Click();

    // The summary under an image field and the read that feeds it.
    struct TSummaryLine {
        QLineEdit *Edit = nullptr;
        QLabel *Label = nullptr;
        bool EEPROM = false;
        QString Path;          // the field text the summary is about
        unsigned Request = 0;  // the newest read; results of older ones are dropped
    };
    struct TSummaryPost;

    // Reads the image the field names on a thread of its own, so that a large file or one
    // on a slow disk never stops the window; the summary follows when the read ends.
    void Summarise(TSummaryLine &line);
    void ShowSummary(TSummaryLine &line, unsigned request, const TImageSummary &summary);
    void ForgetSummaryUnlessCurrent(TSummaryLine &line);

    // First folder of the flash image dialog: the working directory at creation.
    QString OpenDialog1InitialDir;
    TSummaryLine FlashSummary;
    TSummaryLine EEPROMSummary;
    std::shared_ptr<TSummaryPost> summaryPost_;
};

extern Tst7_screen3 *st7_screen3;
