#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TImage;
class TProUrlLabel;

// The About box: product, version, how to reach the maker.
class TAboutBox : public QDialog
{
    Q_OBJECT
  public:
    TAboutBox();

    TImage *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    TProUrlLabel *WebLink;
    TProUrlLabel *MailLink;
    QPushButton *OKButton;
};

extern TAboutBox *AboutBox;

// The About box, made now if it isn't there yet.
TAboutBox *MakeAboutBox();

// Shows the About box, made the first time, centred on the welcome window, until it is closed.
void ShowAboutBox();
