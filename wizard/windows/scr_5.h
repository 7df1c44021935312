#pragma once

#include "core/params.h"
#include "wizard/windows/WizardForm.h"

#include <memory>

namespace Ui
{
class Tst7_screen5;
}

// Option window 1: port C interrupt routing, security and three switches.
class Tst7_screen5 : public TWizardForm
{
    Q_OBJECT
  public:
    explicit Tst7_screen5(TWizardJob &job);
    ~Tst7_screen5() override;

    // The five fields of this window as its controls hold them now.
    void StoreChoices(TParams &params) const;
    // Shows the job's five fields of this window in its controls.
    void ShowSettings(const TParams &params) override;

  protected:
    void FormShow() override;

  private:
    std::unique_ptr<Ui::Tst7_screen5> ui_;

    void NextClick();

    // Keeps these choices in the job and shows the option bytes they make with option window
    // 2's, which its "Next >" stores on the way to the upload, and the read-out protection
    // notice.
    void ShowOptionBytes();
};

extern Tst7_screen5 *st7_screen5;
