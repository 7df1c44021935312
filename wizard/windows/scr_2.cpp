/*
 * Offers the devices of the catalogue in a list and stores the chosen name in the job on "Next >".
 * The list is filled once, while the window is made, so a catalogue changed later shows only in a
 * new window. Restored settings move the selection and leave the job alone; NextClick writes the
 * name and then goes on.
 */
#include "wizard/windows/scr_2.h"

#include "formats/catalogue.h"
#include "job/upload_checks.h"
#include "ui_scr_2.h"
#include "wizard/controls/Application.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/TextBytes.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

Tst7_screen2 *st7_screen2 = nullptr;

namespace
{

TWizardForm::TFrame Frame()
{
    TWizardForm::TFrame frame{TWindow::Device, QSize(439, 301)};
    frame.DeviceLabel = false;
    return frame;
}

} // namespace

Tst7_screen2::Tst7_screen2(TWizardJob &job)
    : TWizardForm(Frame(), job), ui_(std::make_unique<Ui::Tst7_screen2>())
{
    // Has to come before FormCreate, which fills the list and takes its geometry.
    ui_->setupUi(contentWidget());
    FormCreate();
    ConnectHandler(Button2, &QPushButton::clicked, this, &Tst7_screen2::NextClick);
}

Tst7_screen2::~Tst7_screen2() = default;

void Tst7_screen2::FormCreate()
{
    // QListWidget's own sorting is case-sensitive; the list is ordered without regard to case.
    // A catalogue that can't be read is reported and leaves the list empty.
    QStringList names;
    RunGuarded([this, &names] {
        for (const std::string &name : ReadDeviceList(Job().StartDir))
            names << BytesToText(name);
    });
    // Names that differ only in case compare equal and keep the order they were read in: b2, A1,
    // B2 becomes A1, b2, B2.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    ui_->ListBox1->addItems(names);
    if (!names.isEmpty())
        return;
    // Nothing to choose from: the window says where it looked and how to start the wizard
    // where it finds a catalogue, in place of an empty list.
    auto *why = new QLabel(
        QStringLiteral("No devices to choose from: %1 is missing or lists none.\n\nStart the "
                       "wizard in the folder that holds devices.ini (the installed zelvane "
                       "command does so itself), or put devices.ini in this folder and start "
                       "it again.")
            .arg(BytesToText(CataloguePath(Job().StartDir))),
        contentWidget());
    why->setObjectName(QStringLiteral("NoDevices"));
    why->setGeometry(ui_->ListBox1->geometry());
    why->setWordWrap(true);
    why->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    why->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The hidden list has no items, so "Next >" finds no selection and shows the error instead of
    // going on.
    ui_->ListBox1->hide();
}

void Tst7_screen2::ShowSettings(const TParams &params)
{
    const QString name = BytesToText(params.DeviceName);
    // Cleared first, so a name that isn't in the list leaves nothing selected rather than the
    // previous device.
    ui_->ListBox1->setCurrentItem(nullptr);
    ui_->ListBox1->clearSelection();
    for (int i = 0; i < ui_->ListBox1->count(); ++i) {
        QListWidgetItem *item = ui_->ListBox1->item(i);
        if (QString::compare(item->text(), name, Qt::CaseInsensitive) == 0) {
            ui_->ListBox1->setCurrentItem(item);
            ui_->ListBox1->scrollToItem(item);
            return;
        }
    }
}

void Tst7_screen2::NextClick()
{
    // Asks for the selection and not the current item, since a list can have a current item that
    // isn't selected.
    const QList<QListWidgetItem *> selected = ui_->ListBox1->selectedItems();
    if (selected.isEmpty()) {
        TMessageBox::Error(this, QString::fromUtf8(NoDeviceText));
        return;
    }
    // Stored before GoNext, because the next window reads the name for its label as it is shown.
    // The list's spelling replaces that of a restored profile.
    Job().Params.DeviceName = TextToBytes(selected.first()->text());
    GoNext();
}
