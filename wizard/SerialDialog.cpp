/*
 * Edits the rule for numbering boards and checks it before closing. The constructor turns the rule
 * into profile-style key texts and builds one field per key, kept in fields_ under that key. On
 * OK, accept collects the texts back, has them parsed and checked against the device, and stores
 * the result in rule_. Errors name a key, which leads back to the field to correct. Cancelling
 * leaves rule_ as it was passed in.
 */
#include "wizard/SerialDialog.h"

#include "job/records/records_database.h"
#include "job/upload_checks.h"
#include "platform/ini.h"
#include "wizard/MessageBox.h"
#include "wizard/TextBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{

// Each name here needs a field made in the constructor under the same key, because KeyText does
// not handle a missing one.
const char *const Keys[] = {"Memory", "Address", "Format", "Size",
                            "Start",  "Step",    "Last",   "OnFailure"};

// The rule's keys as a profile spells them, so that the fields show what "Save..." writes.
TIniFile KeysOf(const TSerialRule &rule)
{
    TIniFile ini{std::string()};
    WriteSerialRule(ini, rule);
    return ini;
}

} // namespace

// The device name and both image file names are copied from the job, so the check in accept uses
// the values from when the dialog was opened. The database is kept apart from the rule because no
// field shows it.
TSerialDialog::TSerialDialog(const std::optional<TSerialRule> &rule, std::string startDir,
                             const TParams &job, QWidget *parent)
    : QDialog(parent), startDir_(std::move(startDir)), deviceName_(job.DeviceName),
      flashFile_(job.FlashFile), eepromFile_(job.EEPROMFile),
      database_(rule ? rule->Database : std::string()), rule_(rule)
{
    setObjectName(QStringLiteral("SerialDialog"));
    setWindowTitle(QStringLiteral("Serial numbers"));
    setWindowModality(Qt::ApplicationModal);

    auto *column = new QVBoxLayout(this);
    CheckBox1 = new QCheckBox(QStringLiteral("&Number each board"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(rule.has_value());
    column->addWidget(CheckBox1);

    auto *form = new QFormLayout;
    column->addLayout(form);
    // Without a rule the fields show the values of a default TSerialRule, ready for when the box
    // is ticked.
    const TIniFile keys = KeysOf(rule.value_or(TSerialRule{}));
    const auto value = [&keys](const char *key) {
        return BytesToText(keys.ReadString(SerialSection, key, ""));
    };
    // addRow makes the field the buddy of its label, so the letter marked with & moves the focus
    // there. The words offered must be spelled as WriteSerialRule writes them, or the current
    // value is not found in the list.
    form->addRow(
        QStringLiteral("&Memory:"),
        AddChoice("Memory", value("Memory"), {QStringLiteral("EEPROM"), QStringLiteral("Flash")}));
    form->addRow(QStringLiteral("&Address:"), AddText("Address", QString(), value("Address")));
    form->addRow(QStringLiteral("&Format:"),
                 AddChoice("Format", value("Format"),
                           {QStringLiteral("LE"), QStringLiteral("BE"), QStringLiteral("BCD"),
                            QStringLiteral("DEC"), QStringLiteral("HEX")}));
    form->addRow(QStringLiteral("&Size:"), AddText("Size", QString(), value("Size")));
    form->addRow(QStringLiteral("S&tart:"), AddText("Start", QString(), value("Start")));
    form->addRow(QStringLiteral("St&ep:"), AddText("Step", QString(), value("Step")));
    form->addRow(QStringLiteral("&Last:"),
                 AddText("Last", QStringLiteral("none: as far as the field holds"), value("Last")));
    form->addRow(QStringLiteral("&On failure:"),
                 AddChoice("OnFailure", value("OnFailure"),
                           {QStringLiteral("Reuse"), QStringLiteral("Burn")}));

    auto *help = new QLabel(QStringLiteral("Format: LE, BE binary or BCD of 1 to 4 bytes; DEC, HEX "
                                           "digits of 1 to 16 characters. A failed board's "
                                           "number goes to the next board (Reuse) or is never "
                                           "used (Burn)."),
                            this);
    help->setWordWrap(true);
    column->addWidget(help);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    // accept is overridden here, so OK closes the dialog only after the checks pass.
    connect(buttons, &QDialogButtonBox::accepted, this, &TSerialDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSerialDialog::reject);
    column->addWidget(buttons);

    connect(CheckBox1, &QCheckBox::toggled, this, &TSerialDialog::ShowEnabled);
    // The box was set before the signal was connected and before the fields existed, so their
    // first state has to be applied by hand.
    ShowEnabled();
    CheckBox1->setFocus();
}

QComboBox *TSerialDialog::AddChoice(const char *key, const QString &value, const QStringList &words)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(key));
    box->addItems(words);
    // indexOf gives -1 for an unknown word, which max turns into the first choice. "BCD" among LE,
    // BE, BCD, DEC, HEX selects index 2.
    box->setCurrentIndex(std::max(0, int(words.indexOf(value))));
    fields_[key] = box;
    return box;
}

QLineEdit *TSerialDialog::AddText(const char *key, const QString &placeholder, const QString &value)
{
    auto *edit = new QLineEdit(value, this);
    edit->setObjectName(QString::fromLatin1(key));
    edit->setPlaceholderText(placeholder);
    // The hint is read whole, in whatever face the desktop gives.
    if (!placeholder.isEmpty())
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(placeholder) +
                              2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 12);
    // Registering the field is what lets ShowEnabled, KeyText and the error handling in accept
    // find it.
    fields_[key] = edit;
    return edit;
}

// Returns null for a key without a field; accept tests for that before moving the focus.
QWidget *TSerialDialog::Field(const std::string &key) const
{
    const auto found = fields_.find(key);
    return found == fields_.end() ? nullptr : found->second;
}

QString TSerialDialog::KeyText(const std::string &key) const
{
    const QWidget *field = Field(key);
    // Only AddChoice and AddText fill fields_, so whatever is not a combo box is a line edit and
    // the static_cast holds. Typed text is trimmed, so stray spaces around a number do not reach
    // the parser.
    if (const auto *box = qobject_cast<const QComboBox *>(field))
        return box->currentText();
    return static_cast<const QLineEdit *>(field)->text().trimmed();
}

void TSerialDialog::ShowEnabled()
{
    // Disabled fields keep their contents, so unticking and ticking the box again loses nothing.
    for (const auto &[key, field] : fields_)
        field->setEnabled(CheckBox1->isChecked());
}

void TSerialDialog::accept()
{
    if (!CheckBox1->isChecked()) {
        // With numbering off the fields are not checked, so wrong entries in them cannot keep the
        // dialog open.
        rule_.reset();
        QDialog::accept();
        return;
    }
    std::vector<std::pair<std::string, std::string>> keys;
    for (const char *key : Keys)
        keys.emplace_back(key, TextToBytes(KeyText(key)));
    // The database has no field, so it is added from the rule the dialog was opened with;
    // otherwise an edited rule would lose it.
    if (!database_.empty())
        keys.emplace_back(DatabaseKey, database_);
    try {
        // Parsing comes first because the device check needs a complete rule, whose memory decides
        // between the flash and the EEPROM file. rule_ is assigned only after both have passed, so
        // a failed attempt followed by Cancel keeps the old rule.
        const TSerialRule rule = SerialRuleFromKeys(keys);
        CheckSerialOnDevice(rule, startDir_, deviceName_,
                            rule.Memory == TSerialRule::Flash ? flashFile_ : eepromFile_);
        rule_ = rule;
    } catch (const TSerialError &error) {
        // The message comes before the focus change, so the cursor is in the named field once the
        // box is closed. Returning without QDialog::accept keeps the dialog open with the entries
        // intact.
        TMessageBox::Error(this, BytesToText(error.what()));
        if (QWidget *field = Field(error.Key()))
            field->setFocus();
        return;
    }
    QDialog::accept();
}
