/*
 * Shows a serial rule as a form, turns the form back into a rule on "OK" and settles that rule
 * with the store. accept gathers the keys, has them checked, and calls SetInStore; rule_ changes
 * and the dialog closes only when that agrees. SetInStore takes its store steps through Aside,
 * which locks the form, runs the step on another thread under a nested event loop and unlocks the
 * form afterwards. During such a step reject only sets stop_, which the step can ask for through
 * its hooks.
 */
#include "wizard/windows/SerialDialog.h"

#include "core/hex.h"
#include "formats/catalogue.h"
#include "job/open_record_store.h"
#include "job/records/records_database.h"
#include "job/upload_checks.h"
#include "platform/ini.h"
#include "wizard/controls/MessageBox.h"
#include "wizard/controls/RunAside.h"
#include "wizard/controls/TextBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace
{

// These names serve as profile keys, as keys of fields_ and as object names. Each one needs a
// field made in the constructor, since accept passes them all to KeyText, which expects the field
// to exist.
const char *const Keys[] = {"Memory", "Address", "Format", "Size",
                            "Start",  "Step",    "Last",   "OnFailure"};

// The rule's keys as a profile spells them, so that the fields show what "Save..." writes.
TIniFile KeysOf(const TSerialRule &rule)
{
    TIniFile ini{std::string()};
    WriteSerialRule(ini, rule);
    return ini;
}

// Where the rule's numbers are kept, without opening anything.
QString StoreText(const std::string &profile, const TSerialRule &rule)
{
    // A database named in the rule takes precedence over the store that belongs to the profile.
    if (!rule.Database.empty())
        return BytesToText(DatabaseDescription(rule.Database));
    return BytesToText(EmbeddedStorePath(profile, &rule));
}

} // namespace

// The device and image names are copied out of job, so later changes to it do not reach an open
// dialog. Sequence, database and store have no fields and are carried in members until "OK".
TSerialDialog::TSerialDialog(const std::optional<TSerialRule> &rule, std::string startDir,
                             const TParams &job, std::string profile, QWidget *parent)
    : QDialog(parent), startDir_(std::move(startDir)), deviceName_(job.DeviceName),
      flashFile_(job.FlashFile), eepromFile_(job.EEPROMFile), profile_(std::move(profile)),
      sequence_(rule ? rule->Sequence : std::string()),
      database_(rule ? rule->Database : std::string()), store_(rule ? rule->Store : std::string()),
      rule_(rule)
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
    // Without a rule the fields show the keys of a default TSerialRule. A key that is not written
    // reads as empty text.
    const TIniFile keys = KeysOf(rule.value_or(TSerialRule{}));
    const auto value = [&keys](const char *key) {
        return BytesToText(keys.ReadString(SerialSection, key, ""));
    };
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

    // A sequence hands each number out once, whatever its rule becomes; it is kept in one store.
    TSerialRule place = rule.value_or(TSerialRule{});
    // Both texts must leave one %1 for the store. The inner arg call therefore replaces %1 by
    // itself and %2 by the name: sequence "S1" first gives "Sequence S1, kept in %1.", and the
    // outer call fills in the place.
    auto *kept = new QLabel(
        (sequence_.empty() ? QStringLiteral("A new sequence of numbers, started on \"OK\" in %1.")
                           : QStringLiteral("Sequence %2, kept in %1.")
                                 .arg(QStringLiteral("%1"), BytesToText(sequence_)))
                .arg(StoreText(profile_, place)) +
            QStringLiteral(" Changing the rule of a running sequence asks first; a number once "
                           "handed out is never handed out again."),
        this);
    kept->setObjectName(QStringLiteral("SequenceLabel"));
    kept->setWordWrap(true);
    column->addWidget(kept);

    Waiting = new QLabel(QStringLiteral("Waiting for the records database…"), this);
    Waiting->setObjectName(QStringLiteral("Waiting"));
    Waiting->setWordWrap(true);
    Waiting->hide();
    column->addWidget(Waiting);
    // Aside starts this timer with each step and stops it at the end, so a step that takes 300 ms
    // never makes the label flash up.
    waitShown_.setSingleShot(true);
    waitShown_.setInterval(1000);
    connect(&waitShown_, &QTimer::timeout, Waiting, &QWidget::show);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton_ = buttons->button(QDialogButtonBox::Ok);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    cancelButton_ = buttons->button(QDialogButtonBox::Cancel);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TSerialDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TSerialDialog::reject);
    column->addWidget(buttons);

    connect(CheckBox1, &QCheckBox::toggled, this, &TSerialDialog::ShowEnabled);
    // A new rule starts at the first address of the memory chosen, which the check accepts,
    // and follows the memory until the user types another address.
    if (!rule) {
        ProposeAddress();
        connect(static_cast<QComboBox *>(Field("Memory")), &QComboBox::currentIndexChanged, this,
                [this] {
                    // The last proposal is the only record of whether the user typed something
                    // else. Typing the proposed address back in makes the field follow the memory
                    // again.
                    if (KeyText("Address") == proposedAddress_)
                        ProposeAddress();
                });
    }
    ShowEnabled();
    CheckBox1->setFocus();
}

QComboBox *TSerialDialog::AddChoice(const char *key, const QString &value, const QStringList &words)
{
    auto *box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(key));
    box->addItems(words);
    // A value that is not among the words gives index -1, which becomes 0: an unknown format, for
    // instance, shows as "LE".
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
    fields_[key] = edit;
    return edit;
}

QWidget *TSerialDialog::Field(const std::string &key) const
{
    const auto found = fields_.find(key);
    return found == fields_.end() ? nullptr : found->second;
}

QString TSerialDialog::KeyText(const std::string &key) const
{
    const QWidget *field = Field(key);
    if (const auto *box = qobject_cast<const QComboBox *>(field))
        return box->currentText();
    // A field that is no combo box was made by AddText, which is what the cast relies on. The key
    // must have a field.
    return static_cast<const QLineEdit *>(field)->text().trimmed();
}

void TSerialDialog::ProposeAddress()
{
    TDeviceArea area;
    try {
        area = KeyText("Memory") == QStringLiteral("Flash") ? DeviceFlash(startDir_, deviceName_)
                                                            : DeviceEEPROM(startDir_, deviceName_);
    } catch (const std::runtime_error &) {
        return; // without a catalogue entry the check on OK says what is wrong
    }
    // An area not marked as known leaves both the field and the last proposal as they were.
    if (!area.Known)
        return;
    proposedAddress_ = BytesToText(HexLiteral(area.Range.First, 4));
    static_cast<QLineEdit *>(Field("Address"))->setText(proposedAddress_);
}

void TSerialDialog::ShowEnabled()
{
    // Aside disables all fields and relies on this to bring them back only when the box is
    // checked.
    for (const auto &[key, field] : fields_)
        field->setEnabled(CheckBox1->isChecked());
}

void TSerialDialog::reject()
{
    if (!busy_) {
        QDialog::reject();
        return;
    }
    // The running step still uses this dialog, so it is not closed here. The step ends by itself
    // once it sees the flag, and the button is enabled again when Aside finishes.
    stop_ = true;
    cancelButton_->setEnabled(false);
}

template <class Work>
auto TSerialDialog::Aside(Work work) -> decltype(work(TRecordStore::TWaitHooks{}))
{
    busy_ = true;
    // A stop left over from an earlier step would otherwise end this one at once.
    stop_ = false;
    // The fields wait with the store; the focus comes back where it was.
    const QPointer<QWidget> focused = focusWidget();
    for (const auto &[key, field] : fields_)
        field->setEnabled(false);
    CheckBox1->setEnabled(false);
    okButton_->setEnabled(false);
    cancelButton_->setText(QStringLiteral("Stop"));
    waitShown_.start();
    // The destructor unlocks the form whether the step returns or throws. The focus comes last, as
    // a widget that is still disabled could not take it.
    struct TDone {
        TSerialDialog *Dialog;
        QPointer<QWidget> Focused;
        ~TDone()
        {
            Dialog->busy_ = false;
            Dialog->waitShown_.stop();
            Dialog->Waiting->hide();
            Dialog->Waiting->setText(QStringLiteral("Waiting for the records database…"));
            Dialog->CheckBox1->setEnabled(true);
            Dialog->ShowEnabled();
            Dialog->okButton_->setEnabled(true);
            Dialog->cancelButton_->setEnabled(true);
            Dialog->cancelButton_->setText(QStringLiteral("Cancel"));
            if (Focused)
                Focused->setFocus();
        }
    } done{this, focused};
    // What the store waits for, told past a second, replaces the bare words.
    TRecordStore::TWaitHooks hooks;
    // The hook may be called on the step's thread, while widgets belong to the window's. The text
    // is therefore copied into a call queued for the dialog.
    hooks.Waiting = [this](const std::string &text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                QString said = BytesToText(text);
                if (!said.isEmpty())
                    said[0] = said[0].toUpper();
                Waiting->setText(said + QStringLiteral("…"));
                Waiting->show();
            },
            Qt::QueuedConnection);
    };
    // Read while the window's thread may be writing it, hence the atomic.
    hooks.StopRequested = [this] { return stop_.load(); };
    QEventLoop loop;
    return RunAside(this, loop, [&] { return work(hooks); });
}

void TSerialDialog::accept()
{
    // The nested loop in Aside still delivers events, so an "OK" that arrives during a store step
    // is dropped here.
    if (busy_)
        return;
    // Without numbering the fields are not checked and the store is not touched; the job just ends
    // up with no rule.
    if (!CheckBox1->isChecked()) {
        rule_.reset();
        QDialog::accept();
        return;
    }
    std::vector<std::pair<std::string, std::string>> keys;
    for (const char *key : Keys)
        keys.emplace_back(key, TextToBytes(KeyText(key)));
    // Database and store have no field, so they are added by hand; otherwise confirming the dialog
    // would lose them from the rule.
    if (!database_.empty())
        keys.emplace_back(DatabaseKey, database_);
    if (!store_.empty())
        keys.emplace_back(StoreKey, store_);
    TSerialRule rule;
    try {
        // The keys are read first because the device check needs the rule's memory to choose
        // between the flash and the EEPROM image.
        rule = SerialRuleFromKeys(keys);
        CheckSerialOnDevice(rule, startDir_, deviceName_,
                            rule.Memory == TSerialRule::Flash ? flashFile_ : eepromFile_);
    } catch (const TSerialError &error) {
        TMessageBox::Error(this, BytesToText(error.what()));
        // An error about a key without a field finds null here, and the focus is left alone.
        if (QWidget *field = Field(error.Key()))
            field->setFocus();
        return;
    }
    rule.Sequence = sequence_;
    // SetInStore may give the rule its sequence name, so rule_ is assigned only afterwards. If it
    // declines or throws, the previous rule stays and the dialog remains open.
    try {
        if (!SetInStore(rule))
            return;
    } catch (const std::runtime_error &error) {
        // A wait the user ended needs no box; the dialog stays for another try or "Cancel".
        if (!stop_)
            TMessageBox::Error(this, BytesToText(error.what()));
        return;
    }
    rule_ = rule;
    QDialog::accept();
}

// Starts the rule's sequence, or changes a running one's rule once the user agrees. False when
// the user declined.
bool TSerialDialog::SetInStore(TSerialRule &rule)
{
    note_.clear();
    // Tells a sequence that already had a name from one named just now, which decides below
    // whether starting it needs the user's consent.
    bool named = !rule.Sequence.empty();
    if (!named && !profile_.empty()) {
        // A profile of the previous form: its numbers become its sequence's.
        try {
            std::string carried;
            // The step reads rule and returns a new one, assigned only once the step is over. If
            // it throws, rule is still the unnamed one.
            rule = Aside([&](const TRecordStore::TWaitHooks &hooks) {
                const std::unique_ptr<TRecordStore> store = OpenRecordStore(profile_, &rule);
                store->SetWaitHooks(hooks);
                return SequencedRule(*store, profile_, rule,
                                     [&carried](const std::string &text) { carried = text; });
            });
            note_ = carried;
            named = true;
        } catch (const TSequenceRefused &) {
        }
    }
    // Reached without a name when the job was never saved or SequencedRule refused. The new name
    // is made from the profile, or from the device when there is no profile.
    if (!named)
        rule.Sequence = NewSequenceName(profile_.empty() ? deviceName_ : profile_);
    // The answer picks one of three ways: running with this rule needs no write, running with
    // another rule asks first, and anything else starts the sequence.
    const TSequenceLook look = Aside([&](const TRecordStore::TWaitHooks &hooks) {
        return LookUpSequence(profile_, rule, hooks);
    });
    const auto setRule = [&] {
        // The true only gives Aside a result to hand back; it is not used.
        Aside([&](const TRecordStore::TWaitHooks &hooks) {
            SetSequenceRule(profile_, rule, hooks);
            return true;
        });
    };
    const QString sequence = BytesToText(rule.Sequence), store = BytesToText(look.Store);
    // A note set while carrying the numbers over is kept on this way out.
    if (look.State == TSequenceLook::Running)
        return true;
    if (look.State == TSequenceLook::RuleDiffers) {
        QString differences;
        // Each difference brings its own line break, so "a" and "b" stand on two lines below the
        // colon.
        for (const std::string &difference : look.Differences)
            differences += QStringLiteral("\n") + BytesToText(difference);
        if (!TMessageBox::Confirm(
                this, QStringLiteral("Sequence %1 runs in %2 with another rule:%3\n\nGive it "
                                     "this rule? Numbers handed out stay handed out.")
                          .arg(sequence, store, differences)))
            return false;
        setRule();
        // Written after the store step has returned, so a step that throws leaves no note of a
        // change.
        note_ = "Sequence " + rule.Sequence + " has a new rule in " + look.Store + ".";
        return true;
    }
    // A name made a moment ago has no boards numbered elsewhere, so only a sequence that came with
    // a name is asked about.
    if (named && !TMessageBox::Confirm(
                     this, QStringLiteral("Sequence %1 was never started in %2.\n\nStart it "
                                          "here? Only if no board of it was numbered "
                                          "elsewhere: boards numbered on several machines share "
                                          "their numbers through a database (Database=).")
                               .arg(sequence, store)))
        return false;
    setRule();
    note_ = "Sequence " + rule.Sequence + " started in " + look.Store + ".";
    return true;
}
