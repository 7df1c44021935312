#pragma once

#include "wizard/windows/WizardForm.h"

#include <QString>

#include <memory>

class TNextSerialLine;

namespace Ui
{
class Tst7_screen7;
}

// Upload and save window: runs the loader with the job and saves the job as a profile.
class Tst7_screen7 : public TWizardForm
{
    Q_OBJECT
  public:
    explicit Tst7_screen7(TWizardJob &job);
    ~Tst7_screen7() override;

    // How long an upload waits for the loader; tests shorten it.
    static int LoaderTimeout;

  protected:
    void FormShow() override;

  private:
    std::unique_ptr<Ui::Tst7_screen7> ui_;
    std::unique_ptr<TNextSerialLine> nextSerial_;

    void SaveClick();
    void UploadClick();
    void SerialClick();
    void ReleaseClick();
    bool DropChangedRelease();
    void ShowNextSerial();
};

extern Tst7_screen7 *st7_screen7;
