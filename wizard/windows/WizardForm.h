#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include "wizard/windows/WindowChain.h"
#include "wizard/windows/WizardJob.h"

#include <initializer_list>

class QLabel;
class QMimeData;
class QPushButton;
class TImage;
class TProUrlImage;

// The frame every wizard window shares: the banner with its two link regions, the device
// label, the button row, the quit question on "Cancel"/"Exit" and on closing, "Help" and
// "About". A window adds only its content: it calls ui_->setupUi(contentWidget()) with its
// own .ui, whose controls sit at the window's own coordinates (the content column starts at
// x = 168, 176 on the port window), and connects "Next >" and its own buttons. Caption and
// neighbours come from the window table; "< Back" leads to the previous window there. Each
// window works on the job it is handed, never on another window.
class TWizardForm : public QWidget
{
    Q_OBJECT
  public:
    struct TFrame {
        TWindow Window;
        QSize ClientSize;
        bool DeviceLabel = true; // windows without it show a taller banner at the top
        QString HelpButtonName = QStringLiteral("Button6");
        bool LastWindow = false; // "Exit" and "Save..." in place of "Next >" and "Cancel"
        bool Resizable = false;
        // A window with no field, list or choice of its own starts on its forward button.
        bool FocusForward = false;
    };

    // job may still be in the making (the welcome window owns it); it is used from the first
    // show on.
    TWizardForm(const TFrame &frame, TWizardJob &job);
    ~TWizardForm() override;

    // Shows the job settings in the window's controls, when a profile was restored.
    virtual void ShowSettings(const TParams &) {}

    QPushButton *Button1; // "Cancel", or "Save..." on the last window
    QPushButton *Button2; // "Next >", or "Exit" on the last window
    QPushButton *Button3; // "< Back"
    QPushButton *Button4; // "About"
    QPushButton *HelpButton;
    TImage *Banner;
    TProUrlImage *ProUrlImage1;
    TProUrlImage *ProUrlImage2;
    QLabel *ProLabel1 = nullptr;

  protected:
    QWidget *contentWidget() const { return content_; }
    TWizardJob &Job() const { return job_; }

    // Shows the next or previous window of the table in place of this one; a window's
    // "Next >" calls GoNext once its checks pass and its choices are stored.
    void GoNext();
    void GoBack();

    // Tab goes down the content column, then along the button row. Called by windows whose
    // controls (radio items) only exist after the layout file is loaded.
    void SetTabChain(std::initializer_list<QWidget *> content);

    // The button Enter presses when the focus is on no button: "Next >" unless the window
    // names another.
    void SetForwardButton(QPushButton *button) { forward_ = button; }
    // Once a page button's dialog has done its work, Enter goes on rather than opening it again.
    void FocusForwardButton();

    // Runs on every show, after the device label has been refreshed.
    virtual void FormShow() {}

    // The one local file a drag carries, if that is what it carries.
    static QString DraggedFile(const QMimeData *data);
    static bool IsProfileName(const QString &file);
    // A profile dropped on any window opens as "Browse..." does, in the welcome window.
    void OpenDroppedProfile(const QString &file);
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Enter, Esc and F1; what the controls leave of them reaches the window.
    void keyPressEvent(QKeyEvent *event) override;

  private:
    // Shows the other window before hiding this one, so that some wizard window is always up.
    void ShowInstead(TWindow other);
    void FocusFirstControl();
    void QuitClick();
    void AboutClick();
    void HelpClick();

    TWindow window_;
    TWizardJob &job_;
    QWidget *content_;
    QPushButton *forward_ = nullptr;
    bool focusForward_;
    QPushButton *quit_;
};

// Font of the wizard windows and the About box.
QFont FormFont();
