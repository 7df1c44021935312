#pragma once

#include "core/params.h"
#include "wizard/FormInstance.h"
#include "wizard/WizardForm.h"

#include <memory>

namespace Ui
{
class Tst7_screen8;
}

// Port and timing window: the parallel port of the ISP adaptor and the error on-time.
class Tst7_screen8 : public TWizardForm
{
    Q_OBJECT
  public:
    Tst7_screen8();
    ~Tst7_screen8() override;

    // The port and timing values as the controls hold them now, for the loader command line.
    TPortTiming PortTiming() const;

  private:
    std::unique_ptr<Ui::Tst7_screen8> ui_;
};

extern TFormInstance<Tst7_screen8> st7_screen8;
