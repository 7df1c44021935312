#pragma once

#include "core/params.h"
#include "wizard/windows/WizardForm.h"

#include <memory>

namespace Ui
{
class Tst7_screen6;
}

// Option window 2: oscillator and low voltage detection.
class Tst7_screen6 : public TWizardForm
{
    Q_OBJECT
  public:
    explicit Tst7_screen6(TWizardJob &job);
    ~Tst7_screen6() override;

    // The two fields of this window as its controls hold them now.
    void StoreChoices(TParams &params) const;
    // Shows the job's two fields of this window in its controls.
    void ShowSettings(const TParams &params) override;

  protected:
    void FormShow() override;

  private:
    std::unique_ptr<Ui::Tst7_screen6> ui_;

    void NextClick();

    // Keeps these choices in the job and shows the option bytes they make with option window
    // 1's.
    void ShowOptionBytes();
};

extern Tst7_screen6 *st7_screen6;
