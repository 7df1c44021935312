/*
 * Lets the user choose the oscillator and low voltage detection, and previews the option bytes
 * these make together with the choices of st7_screen5. The preview works on a copy of the job;
 * NextClick writes the two choices to the job before it moves on.
 */
#include "wizard/scr_6.h"

#include "core/option_word.h"
#include "ui_scr_6.h"
#include "wizard/Application.h"
#include "wizard/MainUnit.h"
#include "wizard/OptionTexts.h"
#include "wizard/scr_5.h"

#include <QPushButton>

TFormInstance<Tst7_screen6> st7_screen6;

namespace
{

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{TWindow::Options2, QSize(437, 299)};
    return frame;
}

// Index of "Internal RC" and "LVD Off", the choices a new job starts from.
constexpr int InitialOscillator = 1;
constexpr int InitialLowVoltage = 0;

} // namespace

Tst7_screen6::Tst7_screen6() : TWizardForm(Frame()), ui_(std::make_unique<Ui::Tst7_screen6>())
{
    ui_->setupUi(contentWidget());
    ui_->RadioGroup1->setItems(ItemTexts(OscillatorItems));
    ui_->RadioGroup1->setItemIndex(InitialOscillator);
    ui_->RadioGroup2->setItems(ItemTexts(LowVoltageItems));
    ui_->RadioGroup2->setItemIndex(InitialLowVoltage);
    SetTabChain({ui_->RadioGroup1, ui_->RadioGroup2});

    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen6::NextClick);
    // Connected once both groups hold their first items, so setting those doesn't run the preview.
    for (TRadioGroup *group : {ui_->RadioGroup1, ui_->RadioGroup2})
        ConnectHandler(group, &TRadioGroup::itemIndexChanged, this, &Tst7_screen6::ShowOptionBytes);
}

Tst7_screen6::~Tst7_screen6() = default;

void Tst7_screen6::FormShow()
{
    // The choices of st7_screen5 may have changed while this window was hidden.
    ShowOptionBytes();
}

void Tst7_screen6::NextClick()
{
    StoreChoices(st7_screen1->Params);
    GoNext();
}

void Tst7_screen6::StoreChoices(TParams &params) const
{
    // The job holds the item's index itself, so the order of OscillatorItems decides what each
    // number means.
    params.Oscillator = static_cast<std::uint8_t>(ui_->RadioGroup1->itemIndex());
    params.LowVoltageDetect = static_cast<std::uint8_t>(ui_->RadioGroup2->itemIndex());
}

void Tst7_screen6::ShowSettings(const TParams &params)
{
    // The reverse of StoreChoices: the stored numbers are used as item indexes again.
    ui_->RadioGroup1->setItemIndex(params.Oscillator);
    ui_->RadioGroup2->setItemIndex(params.LowVoltageDetect);
}

void Tst7_screen6::ShowOptionBytes()
{
    TParams params = st7_screen1->Params;
    st7_screen5->StoreChoices(params);
    StoreChoices(params);
    ui_->Label3->setText(QStringLiteral("Option bytes: ") +
                         QString::fromStdString(OptionBytesText(EncodeOptionBytes(params))));
}
