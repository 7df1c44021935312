#pragma once

#include "core/params.h"
#include "wizard/FormInstance.h"
#include "wizard/WizardForm.h"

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
    // The profile the job was restored from or saved to last, as its records name it; empty
    // for a job never saved.
    std::string ProfileFile;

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
    // Shows the job settings in the device, image file and option windows.
    void ApplyParams();
};

extern TFormInstance<Tst7_screen1> st7_screen1;
