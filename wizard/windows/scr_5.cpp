/*
 * Turns five option controls into job fields and shows at once the option bytes they give. Each
 * change runs ShowOptionBytes, which copies all five controls into the job's OptionChoices, a
 * working set shared with option window 2, and encodes the whole set. "Next" copies the same
 * controls into Params, which the upload window reads.
 */
#include "wizard/windows/scr_5.h"

#include "core/option_word.h"
#include "formats/catalogue.h"
#include "ui_scr_5.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/Controls.h"
#include "wizard/windows/OptionTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

Tst7_screen5 *st7_screen5 = nullptr;

namespace
{

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{TWindow::Options1, QSize(438, 300)};
    return frame;
}

} // namespace

Tst7_screen5::Tst7_screen5(TWizardJob &job)
    : TWizardForm(Frame(), job), ui_(std::make_unique<Ui::Tst7_screen5>())
{
    ui_->setupUi(contentWidget());
    ui_->RadioGroup3->setItems(ItemTexts(PortCItems));
    // A fixed pick-list: free text typed here would count as read-out protection.
    ui_->ComboBox1->addItems(ItemTexts(SecurityItems));
    ui_->CheckBox1->setText(QString::fromLatin1(ResetOnHaltText));
    ui_->CheckBox2->setText(QString::fromLatin1(ClockFilterText));
    ui_->CheckBox3->setText(QString::fromLatin1(HardwareWatchdogText));
    SetTabChain({ui_->RadioGroup3, ui_->ComboBox1, ui_->CheckBox1, ui_->CheckBox2, ui_->CheckBox3});

    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen5::NextClick);
    ConnectHandler(ui_->RadioGroup3, &TRadioGroup::itemIndexChanged, this,
                   &Tst7_screen5::ShowOptionBytes);
    // Connected only after the list is filled: the first item added to an empty combo box changes
    // its index, which would store unset controls over the job's choices before they are shown.
    ConnectHandler(ui_->ComboBox1, &QComboBox::currentIndexChanged, this,
                   &Tst7_screen5::ShowOptionBytes);
    for (QCheckBox *box : {ui_->CheckBox1, ui_->CheckBox2, ui_->CheckBox3})
        ConnectHandler(box, &QCheckBox::toggled, this, &Tst7_screen5::ShowOptionBytes);
    SetWarningColour(ui_->Label3, true);
    ui_->Label3->hide();
    ShowSettings(TParams(job.OptionChoices)); // a copy: each control stores as it is set
}

Tst7_screen5::~Tst7_screen5() = default;

// Some parts route port C to one interrupt only; the ninth character of the name tells which.
void Tst7_screen5::FormShow()
{
    const TPortCWiring portC = PortCWiring(Job().Params.DeviceName);
    ui_->RadioGroup3->setEnabled(portC.Selectable);
    // The fixed item replaces a choice made for another device, and ShowOptionBytes below carries
    // it into OptionChoices.
    if (!portC.Selectable)
        ui_->RadioGroup3->setItemIndex(portC.Item);
    // Needed even if nothing changed here, as window 2 may have altered the shared choices
    // meanwhile.
    ShowOptionBytes();
}

void Tst7_screen5::NextClick()
{
    StoreChoices(Job().Params);
    GoNext();
}

void Tst7_screen5::StoreChoices(TParams &params) const
{
    params.PortCInterrupt = ui_->RadioGroup3->itemIndex() != 0;
    // Index 0 is off and any other counts as on, even the -1 of a combo box with nothing selected.
    params.ReadOutProtection = ui_->ComboBox1->currentIndex() != 0;
    params.ResetOnHalt = ui_->CheckBox1->isChecked();
    params.ClockFilter = ui_->CheckBox2->isChecked();
    params.HardwareWatchdog = ui_->CheckBox3->isChecked();
}

void Tst7_screen5::ShowSettings(const TParams &params)
{
    // A changed control runs ShowOptionBytes, which rewrites OptionChoices from all five controls.
    // So params must not refer to OptionChoices itself, or the first change would put old control
    // values over the fields still to be shown.
    ui_->RadioGroup3->setItemIndex(params.PortCInterrupt);
    ui_->ComboBox1->setCurrentIndex(params.ReadOutProtection);
    ui_->CheckBox1->setChecked(params.ResetOnHalt != 0);
    ui_->CheckBox2->setChecked(params.ClockFilter != 0);
    ui_->CheckBox3->setChecked(params.HardwareWatchdog != 0);
}

void Tst7_screen5::ShowOptionBytes()
{
    // Window 2's choices as its controls hold them rather than its stored fields, which are
    // zeros until its first "Next >".
    TParams &choices = Job().OptionChoices;
    StoreChoices(choices);
    ui_->Label2->setText(QStringLiteral("Option bytes: ") +
                         QString::fromStdString(OptionBytesText(EncodeOptionBytes(choices))));
    ui_->Label3->setVisible(choices.ReadOutProtection != 0);
}
