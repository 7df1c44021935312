#pragma once

#include "core/params.h"
#include "wizard/FormInstance.h"
#include "wizard/WizardForm.h"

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
    Tst7_screen5();
    ~Tst7_screen5() override;

    // The five fields of this window as its controls hold them now.
    void StoreChoices(TParams &params) const;
    // Shows the job's five fields of this window in its controls.
    void ShowSettings(const TParams &params);

  protected:
    void FormShow() override;

  private:
    std::unique_ptr<Ui::Tst7_screen5> ui_;

    void NextClick();

    // The option bytes these choices make with those option window 2 holds, which its
    // "Next >" stores on the way to the upload, and the read-out protection notice.
    void ShowOptionBytes();
};

extern TFormInstance<Tst7_screen5> st7_screen5;
