#pragma once

#include "core/params.h"
#include "job/records/record_store.h"
#include "job/records/serial.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <map>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The job's serial numbers, as the profile's [Serial] keys hold them: one field per key, in the
// keys' own words, checked on "OK" by the profile reader, against the device's memory and the
// image it would be written over. A
// faulty key is named in an error box and its field takes the focus; nothing changes until
// every key passes. A rule set for the first time gets a sequence of its own, started on "OK" in
// the store the dialog names; changing the rule of a running sequence, or starting here one the
// profile names but this store never saw, asks first. The store is read and written off the
// window's thread: a step that lasts more than a second says "Waiting for the records
// database…", and "Cancel", then "Stop", ends the wait. Works from the keyboard alone: Tab
// walks the fields, Enter is "OK", Esc "Cancel".
class TSerialDialog : public QDialog
{
    Q_OBJECT
  public:
    // job gives the device and the images the field must leave whole; profile is the job's
    // saved profile, empty for a job never saved.
    TSerialDialog(const std::optional<TSerialRule> &rule, std::string startDir, const TParams &job,
                  std::string profile, QWidget *parent = nullptr);

    // The rule confirmed with "OK"; nothing when the job numbers no boards.
    const std::optional<TSerialRule> &Rule() const { return rule_; }
    // What "OK" did beyond the rule ("Sequence board-3f9a2c started in ..."), for the window.
    const std::string &Note() const { return note_; }

    // "Number each board": the keys below only count when it is checked.
    QCheckBox *CheckBox1;
    // The field of a key ("Memory", "Address", "Format", "Size", "Start", "Step", "Last",
    // "OnFailure"), named after it.
    QWidget *Field(const std::string &key) const;

    // Checks the keys and closes with them, or names the faulty one and stays.
    void accept() override;
    // Closes, or while the store is waited for, ends the wait.
    void reject() override;

    // "Waiting for the records database…", shown while a step on the store lasts.
    QLabel *Waiting;

  private:
    QComboBox *AddChoice(const char *key, const QString &label, const QStringList &words);
    QLineEdit *AddText(const char *key, const QString &label, const QString &value);
    QString KeyText(const std::string &key) const;
    // Puts the first address of the chosen memory into the Address field.
    void ProposeAddress();
    void ShowEnabled();
    bool SetInStore(TSerialRule &rule);
    // work(hooks) off the window's thread, the dialog answering meanwhile.
    template <class Work> auto Aside(Work work) -> decltype(work(TRecordStore::TWaitHooks{}));

    std::string startDir_;
    std::string deviceName_;
    std::string flashFile_, eepromFile_;
    std::string profile_;
    // Kept as they were: the sequence is named once, where it is kept is set in the profile.
    std::string sequence_, database_, store_;
    std::string note_;
    std::map<std::string, QWidget *> fields_;
    std::optional<TSerialRule> rule_;
    QString proposedAddress_;
    QPushButton *okButton_;
    QPushButton *cancelButton_;
    QTimer waitShown_;
    bool busy_ = false;
    std::atomic<bool> stop_{false};
};
