#pragma once

#include "core/params.h"
#include "wizard/windows/WizardForm.h"

#include <memory>

namespace Ui
{
class Tst7_screen2;
}

// Device window: the user picks the target device from the catalogue.
class Tst7_screen2 : public TWizardForm
{
    Q_OBJECT
  public:
    explicit Tst7_screen2(TWizardJob &job);
    ~Tst7_screen2() override;

    // Selects the job's device: the entry equal to its name without regard to case, none when
    // there is no such entry.
    void ShowSettings(const TParams &params) override;

  private:
    std::unique_ptr<Ui::Tst7_screen2> ui_;

    void FormCreate();
    void NextClick();
};

extern Tst7_screen2 *st7_screen2;
