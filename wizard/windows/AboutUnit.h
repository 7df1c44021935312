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
