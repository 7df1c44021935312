/*
 * Builds the About box in code, with a banner on the left and a column of text lines and links on
 * the right, and shows it as a modal dialog. ShowAboutBox gets the box from MakeAboutBox, which
 * builds it on the first call and returns the same one afterwards, then places it and waits until
 * it closes.
 */
#include "wizard/windows/AboutUnit.h"

#include "core/version.h"
#include "wizard/windows/MainUnit.h"

#include "wizard/controls/Banner.h"
#include "wizard/controls/Controls.h"
#include "wizard/windows/WizardForm.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAboutBox *AboutBox = nullptr;

namespace
{

const QString WebSite = QStringLiteral("www.zelvane.example.com");
const QString Mail = QStringLiteral("info@zelvane.example.com");
const QString Telephone = QStringLiteral("+44 1632 960418");

// Adds a centred line to the column and returns the label, so a caller can keep it. The labels are
// made without a parent; the layout gives them to its widget, which then owns them.
QLabel *AddLine(QVBoxLayout *column, QLabel *label, const QString &name)
{
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    return label;
}

} // namespace

TAboutBox::TAboutBox()
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("About"));
    setFont(FormFont());
    setFixedSize(297, 223);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The sizes fit the fixed box: 8 + 281 + 8 = 297 leaves equal margins beside the panel, and
    // 111 + 75 + 111 = 297 centres the button below it.
    panel->setGeometry(8, 8, 281, 177);

    ProgramIcon = new TImage(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(4, 4, 121, 169);
    ProgramIcon->SetPicture(BannerPicture);
    ProgramIcon->SetStretch(true);

    auto *text = new QWidget(panel);
    text->setGeometry(126, 2, 154, 173);
    auto *column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ProductName =
        AddLine(column, new QLabel(QStringLiteral("ST7 Zelvane")), QStringLiteral("ProductName"));
    // font() gives a copy, so the changed font must be set on the label again.
    QFont title = ProductName->font();
    title.setBold(true);
    title.setPixelSize(13);
    ProductName->setFont(title);
    Version = AddLine(column,
                      new QLabel(QStringLiteral("Version v") + QString::fromLatin1(ProgramVersion)),
                      QStringLiteral("Version"));
    column->addSpacing(4);
    AddLine(column, new QLabel(QStringLiteral("or call")), QStringLiteral("Label1"));
    AddLine(column, new QLabel(Telephone), QStringLiteral("Telephone"));
    column->addSpacing(4);
    AddLine(column, new QLabel(QStringLiteral("Visit Our website at")), QStringLiteral("Label2"));
    // The web link opens the address it displays.
    WebLink = new TProUrlLabel(WebSite, QUrl(QStringLiteral("https://") + WebSite));
    AddLine(column, WebLink, QStringLiteral("ProUrlLabel1"));
    MailLink = new TProUrlLabel(Mail, QUrl(QStringLiteral("mailto:") + Mail));
    AddLine(column, MailLink, QStringLiteral("ProUrlLabel2"));
    column->addStretch();
    AddLine(column,
            new QLabel(QStringLiteral(
                "Zelvane is made by\nMorvell Electronics Ltd.\nAll rights reserved.")),
            QStringLiteral("Copyright"));

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 192, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox *MakeAboutBox()
{
    // Closing the dialog only hides it, so the pointer stays valid for the next call.
    if (!AboutBox)
        AboutBox = new TAboutBox;
    return AboutBox;
}

void ShowAboutBox()
{
    MakeAboutBox();
    // Without a welcome window the box keeps its default place. With one centred at (600, 400),
    // the box's own centre, (148, 111), is subtracted and its corner goes to (452, 289).
    if (st7_screen1)
        AboutBox->move(st7_screen1->geometry().center() - AboutBox->rect().center());
    AboutBox->exec();
}
