#pragma once

#include "core/params.h"
#include "wizard/windows/WizardForm.h"

#include <memory>
#include <string>

class QListWidgetItem;

namespace Ui
{
class Tst7_screen1;
}

// Welcome window and main window: greets the user and owns the job settings for the whole run.
class Tst7_screen1 : public TWizardForm
{
    Q_OBJECT
  public:
    Tst7_screen1();
    ~Tst7_screen1() override;

    TParams Params;
    // The working directory at creation; devices.ini and the help file are found here.
    std::string StartDir;
    // What every other window is handed as it is made.
    TWizardJob Job{Params, StartDir};

    // Restores the profile into the job settings and the later windows, as "Browse..." does;
    // false when the file is no profile and nothing changed.
    bool OpenProfile(const QString &file);

  protected:
    void FormShow() override;

  private:
    std::unique_ptr<Ui::Tst7_screen1> ui_;

    void BrowseProfileClick();
    // Lists the recent jobs, a missing profile marked as such.
    void ShowRecentJobs();
    void OpenRecentJob(QListWidgetItem *item);
    bool eventFilter(QObject *watched, QEvent *event) override;
};

extern Tst7_screen1 *st7_screen1;
