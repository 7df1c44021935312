#pragma once

#include "job/serial.h"

#include <QDialog>
#include <QString>

#include <map>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

// The job's serial numbers, as the profile's [Serial] keys hold them: one field per key, in the
// keys' own words, checked on "OK" by the profile reader and against the device's memory. A
// faulty key is named in an error box and its field takes the focus; nothing changes until
// every key passes. A rule set for the first time gets a sequence of its own, started on "OK" in
// the store the dialog names; changing the rule of a running sequence, or starting here one the
// profile names but this store never saw, asks first. Works from the keyboard alone: Tab walks
// the fields, Enter is "OK", Esc "Cancel".
class TSerialDialog : public QDialog
{
    Q_OBJECT
  public:
    // profile is the job's saved profile, empty for a job never saved.
    TSerialDialog(const std::optional<TSerialRule> &rule, std::string startDir,
                  std::string deviceName, std::string profile, QWidget *parent = nullptr);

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

  private:
    QComboBox *AddChoice(const char *key, const QString &label, const QStringList &words);
    QLineEdit *AddText(const char *key, const QString &label, const QString &value);
    QString KeyText(const std::string &key) const;
    // Puts the first address of the chosen memory into the Address field.
    void ProposeAddress();
    void ShowEnabled();
    bool SetInStore(TSerialRule &rule);

    std::string startDir_;
    std::string deviceName_;
    std::string profile_;
    // Kept as they were: the sequence is named once, where it is kept is set in the profile.
    std::string sequence_, database_, store_;
    std::string note_;
    std::map<std::string, QWidget *> fields_;
    std::optional<TSerialRule> rule_;
    QString proposedAddress_;
};
