/*
 * Lets the user choose the port and two times, and hands them out through PortTiming. The values
 * live in the controls alone: neither button stores them, and each just swaps this window for a
 * neighbour.
 */
#include "wizard/scr_8.h"

#include "ui_scr_8.h"
#include "files/loader_command.h"
#include "wizard/scr_6.h"
#include "wizard/scr_7.h"
#include "wizard/Application.h"

#include <QPushButton>

Tst7_screen8 *st7_screen8 = nullptr;

namespace {

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Port selection and timing"), QSize(437, 301)};
    frame.Resizable = true;
    return frame;
}

}

Tst7_screen8::Tst7_screen8()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen8>())
{
    ui->setupUi(contentWidget());
    // The limits are set on the controls, so PortTiming passes their values on without a range
    // check of its own.
    ui->SpinEdit1->setMaxValue(MaxErrorOnTime);
    ui->SpinEdit2->setMaxValue(MaxResetDelay);
    SetTabChain({ui->RadioGroup1, ui->SpinEdit1});
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen8::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen8::Button3Click);
}

Tst7_screen8::~Tst7_screen8() = default;

TPortTiming Tst7_screen8::PortTiming() const
{
    TPortTiming timing;
    // The port is an index counted from zero, not a port number.
    timing.PortIndex = ui->RadioGroup1->itemIndex();
    timing.ErrorOnTime = ui->SpinEdit1->value();
    timing.ResetDelay = ui->SpinEdit2->value();
    return timing;
}

void Tst7_screen8::Button2Click()
{
    ShowInstead(st7_screen7);
}

void Tst7_screen8::Button3Click()
{
    ShowInstead(st7_screen6);
}
