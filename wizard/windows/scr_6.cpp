/*
 * Holds two option choices as item indexes and shows the option bytes they make together with
 * option window 1's. A change in either group writes both indexes into the shared OptionChoices
 * and encodes that whole set again. "Next" writes them into Params as well, before moving on.
 */
#include "wizard/windows/scr_6.h"

#include "core/option_word.h"
#include "ui_scr_6.h"
#include "wizard/controls/Application.h"
#include "wizard/windows/OptionTexts.h"

#include <QPushButton>

Tst7_screen6 *st7_screen6 = nullptr;

namespace
{

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{TWindow::Options2, QSize(437, 299)};
    return frame;
}

} // namespace

Tst7_screen6::Tst7_screen6(TWizardJob &job)
    : TWizardForm(Frame(), job), ui_(std::make_unique<Ui::Tst7_screen6>())
{
    ui_->setupUi(contentWidget());
    ui_->RadioGroup1->setItems(ItemTexts(OscillatorItems));
    ui_->RadioGroup2->setItems(ItemTexts(LowVoltageItems));
    ShowSettings(TParams(job.OptionChoices)); // a copy: each control stores as it is set
    SetTabChain({ui_->RadioGroup1, ui_->RadioGroup2});

    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen6::NextClick);
    for (TRadioGroup *group : {ui_->RadioGroup1, ui_->RadioGroup2})
        ConnectHandler(group, &TRadioGroup::itemIndexChanged, this, &Tst7_screen6::ShowOptionBytes);
}

Tst7_screen6::~Tst7_screen6() = default;

void Tst7_screen6::FormShow()
{
    // Window 1 writes to the same OptionChoices, so the text is made afresh at each showing.
    ShowOptionBytes();
}

void Tst7_screen6::NextClick()
{
    StoreChoices(Job().Params);
    GoNext();
}

void Tst7_screen6::StoreChoices(TParams &params) const
{
    // The item's position is the stored value: the third item stores 2, and ShowSettings selects
    // it again from that 2. Reordering the item lists would therefore change what stored settings
    // mean.
    params.Oscillator = static_cast<std::uint8_t>(ui_->RadioGroup1->itemIndex());
    params.LowVoltageDetect = static_cast<std::uint8_t>(ui_->RadioGroup2->itemIndex());
}

void Tst7_screen6::ShowSettings(const TParams &params)
{
    ui_->RadioGroup1->setItemIndex(params.Oscillator);
    ui_->RadioGroup2->setItemIndex(params.LowVoltageDetect);
}

void Tst7_screen6::ShowOptionBytes()
{
    TParams &choices = Job().OptionChoices;
    StoreChoices(choices);
    ui_->Label3->setText(QStringLiteral("Option bytes: ") +
                         QString::fromStdString(OptionBytesText(EncodeOptionBytes(choices))));
}
