/*
 * Lets the user choose port C interrupt routing, read-out protection and three switches, and
 * previews the option bytes they make. Each change of a control runs ShowOptionBytes, which
 * encodes a copy of the shared job, so this window writes to the job itself in Button2Click alone.
 * The preview takes the rest of its values from st7_screen1 and st7_screen6, so both must exist
 * before this window is shown.
 */
#include "wizard/scr_5.h"

#include "ui_scr_5.h"
#include "core/option_word.h"
#include "files/catalogue.h"
#include "wizard/Application.h"
#include "wizard/Controls.h"
#include "wizard/MainUnit.h"
#include "wizard/scr_3.h"
#include "wizard/scr_6.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

Tst7_screen5 *st7_screen5 = nullptr;

namespace {

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{QStringLiteral("ST7 Zelvane - Option bytes selection 1"), QSize(438, 300)};
    return frame;
}

template <std::size_t N>
QStringList Texts(const std::array<const char *, N> &items)
{
    QStringList texts;
    for (const char *text : items)
        texts << QString::fromLatin1(text);
    return texts;
}

}

Tst7_screen5::Tst7_screen5()
    : TWizardForm(Frame()), ui(std::make_unique<Ui::Tst7_screen5>())
{
    ui->setupUi(contentWidget());
    ui->RadioGroup3->setItems(Texts(PortCItems));
    ui->RadioGroup3->setItemIndex(0);
    // A fixed pick-list: free text typed here would count as read-out protection.
    ui->ComboBox1->addItems(Texts(SecurityItems));
    ui->ComboBox1->setCurrentIndex(0);
    ui->CheckBox1->setText(QString::fromLatin1(ResetOnHaltText));
    ui->CheckBox2->setText(QString::fromLatin1(ClockFilterText));
    ui->CheckBox3->setText(QString::fromLatin1(HardwareWatchdogText));
    SetTabChain({ui->RadioGroup3, ui->ComboBox1, ui->CheckBox1, ui->CheckBox2, ui->CheckBox3});

    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen5::Button2Click);
    ConnectHandler(Button3, &QPushButton::clicked, this, &Tst7_screen5::Button3Click);
    // Connected after the controls have their first values, so that filling them doesn't run
    // ShowOptionBytes, which dereferences st7_screen1 and st7_screen6.
    ConnectHandler(ui->RadioGroup3, &TRadioGroup::itemIndexChanged, this,
                   &Tst7_screen5::ShowOptionBytes);
    ConnectHandler(ui->ComboBox1, &QComboBox::currentIndexChanged, this,
                   &Tst7_screen5::ShowOptionBytes);
    for (QCheckBox *box : {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3})
        ConnectHandler(box, &QCheckBox::toggled, this, &Tst7_screen5::ShowOptionBytes);
    SetWarningColour(ui->Label3, true);
    ui->Label3->hide();
}

Tst7_screen5::~Tst7_screen5() = default;

// Some parts route port C to one interrupt only; the ninth character of the name tells which.
void Tst7_screen5::FormShow()
{
    // Looked up at each show, so a device picked since the last one takes effect.
    const TPortCWiring portC = PortCWiring(st7_screen1->Params.DeviceName);
    ui->RadioGroup3->setEnabled(portC.Selectable);
    // StoreChoices reads the group even while it is disabled, so a part with fixed wiring must
    // have its one item selected here.
    if (!portC.Selectable)
        ui->RadioGroup3->setItemIndex(portC.Item);
    ShowOptionBytes();
}

void Tst7_screen5::Button2Click()
{
    StoreChoices(st7_screen1->Params);
    ShowInstead(st7_screen6);
}

void Tst7_screen5::Button3Click()
{
    // Going back stores nothing in the job; the choices stay in the controls.
    ShowInstead(st7_screen3);
}

void Tst7_screen5::StoreChoices(TParams &params) const
{
    params.PortCInterrupt = ui->RadioGroup3->itemIndex() != 0;
    // Only index 0 means unprotected; any other index counts as protected.
    params.ReadOutProtection = ui->ComboBox1->currentIndex() != 0;
    params.ResetOnHalt = ui->CheckBox1->isChecked();
    params.ClockFilter = ui->CheckBox2->isChecked();
    params.HardwareWatchdog = ui->CheckBox3->isChecked();
}

void Tst7_screen5::ShowOptionBytes()
{
    // Window 2's controls rather than its stored fields, which are zeros until its first
    // "Next >": the job carries what the controls hold.
    TParams params = st7_screen1->Params;
    // The two calls fill different fields of the copy, so their order doesn't matter.
    StoreChoices(params);
    st7_screen6->StoreChoices(params);
    ui->Label2->setText(QStringLiteral("Option bytes: ")
                        + QString::fromStdString(OptionBytesText(EncodeOptionBytes(params))));
    ui->Label3->setVisible(params.ReadOutProtection != 0);
}
