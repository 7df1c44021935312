#include "wizard/scr_6.h"

#include "ui_scr_6.h"
#include "core/option_word.h"
#include "wizard/Application.h"
#include "wizard/MainUnit.h"
#include "wizard/scr_5.h"
#include "wizard/scr_8.h"

#include <QPushButton>

Tst7_screen6 *st7_screen6 = nullptr;

namespace {

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Option byte selection 2"), QSize(437, 299)};
    return frame;
}

template <std::size_t N>
QStringList Texts(const std::array<TOptionItem, N> &items)
{
    QStringList texts;
    for (const TOptionItem &item : items)
        texts << QString::fromLatin1(item.Text);
    return texts;
}

// Index of "Internal RC" and "LVD Off", the choices a new job starts from.
constexpr int InitialOscillator = 1;
constexpr int InitialLowVoltage = 0;

}

Tst7_screen6::Tst7_screen6()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen6>())
{
    ui->setupUi(contentWidget());
    ui->RadioGroup1->setItems(Texts(OscillatorItems));
    ui->RadioGroup1->setItemIndex(InitialOscillator);
    ui->RadioGroup2->setItems(Texts(LowVoltageItems));
    ui->RadioGroup2->setItemIndex(InitialLowVoltage);
    SetTabChain({ui->RadioGroup1, ui->RadioGroup2});

    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen6::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen6::Button3Click);
    for (TRadioGroup *group : {ui->RadioGroup1, ui->RadioGroup2})
        ConnectHandler(group, &TRadioGroup::itemIndexChanged, this, &Tst7_screen6::ShowOptionBytes);
}

Tst7_screen6::~Tst7_screen6() = default;

void Tst7_screen6::FormShow()
{
    ShowOptionBytes();
}

void Tst7_screen6::Button2Click()
{
    StoreChoices(st7_screen1->Params);
    ShowInstead(st7_screen8);
}

void Tst7_screen6::Button3Click()
{
    ShowInstead(st7_screen5);
}

void Tst7_screen6::StoreChoices(TParams &params) const
{
    params.Oscillator = static_cast<std::uint8_t>(ui->RadioGroup1->itemIndex());
    params.LowVoltageDetect = static_cast<std::uint8_t>(ui->RadioGroup2->itemIndex());
}

void Tst7_screen6::ShowOptionBytes()
{
    TParams params = st7_screen1->Params;
    st7_screen5->StoreChoices(params);
    StoreChoices(params);
    ui->Label3->setText(QStringLiteral("Option bytes: ")
                        + QString::fromStdString(OptionBytesText(EncodeOptionBytes(params))));
}
