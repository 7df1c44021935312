/*
 * Keeps the job's Port equal to what the port and timing controls hold. Each change reads all
 * three controls into a fresh TPortTiming and replaces the job's copy, so "Next" has nothing left
 * to store and only moves on.
 */
#include "wizard/windows/scr_8.h"

#include "job/loader_command.h"
#include "ui_scr_8.h"
#include "wizard/controls/Application.h"

#include <QPushButton>

Tst7_screen8 *st7_screen8 = nullptr;

namespace
{

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{TWindow::Port, QSize(437, 301)};
    frame.Resizable = true;
    return frame;
}

} // namespace

Tst7_screen8::Tst7_screen8(TWizardJob &job)
    : TWizardForm(Frame(), job), ui_(std::make_unique<Ui::Tst7_screen8>())
{
    ui_->setupUi(contentWidget());
    ui_->SpinEdit1->setMaxValue(MaxErrorOnTime);
    ui_->SpinEdit2->setMinValue(MinResetDelay);
    ui_->SpinEdit2->setMaxValue(MaxResetDelay);
    SetTabChain({ui_->RadioGroup1, ui_->SpinEdit1});
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen8::GoNext);
    // The upload window composes its command from what these controls hold at any moment.
    const auto storePort = [this] { Job().Port = PortTiming(); };
    connect(ui_->RadioGroup1, &TRadioGroup::itemIndexChanged, this, storePort);
    for (TSpinEdit *box : {ui_->SpinEdit1, ui_->SpinEdit2})
        connect(box, &TSpinEdit::textChanged, this, storePort);
    // The connections report later changes only. This first call, made once the limits are set,
    // gives the job the starting values even if the user never touches a control.
    storePort();
}

Tst7_screen8::~Tst7_screen8() = default;

TPortTiming Tst7_screen8::PortTiming() const
{
    TPortTiming timing;
    timing.PortIndex = ui_->RadioGroup1->itemIndex();
    timing.ErrorOnTime = ui_->SpinEdit1->value();
    timing.ResetDelay = ui_->SpinEdit2->value();
    return timing;
}
