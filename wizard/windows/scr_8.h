#pragma once

#include "core/params.h"
#include "wizard/windows/WizardForm.h"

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
    explicit Tst7_screen8(TWizardJob &job);
    ~Tst7_screen8() override;

    // The port and timing values as the controls hold them now, for the loader command line.
    TPortTiming PortTiming() const;

  private:
    std::unique_ptr<Ui::Tst7_screen8> ui_;
};

extern Tst7_screen8 *st7_screen8;
