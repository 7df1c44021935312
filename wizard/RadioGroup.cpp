/*
 * Offers a list of texts as radio buttons and reports the choice by its position. Each button's id
 * in the QButtonGroup is its index in the list, which lets itemIndex, setItemIndex and the change
 * signal pass ids through unchanged.
 */
#include "RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget *parent)
    : QGroupBox(parent), m_buttons(new QButtonGroup(this)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(8, 4, 8, 4);
    m_layout->setSpacing(0);
    // Moving from item 0 to 2 toggles two buttons; only the newly checked one is reported, so
    // listeners get a single signal with 2. Clearing the choice sends none.
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

QStringList TRadioGroup::items() const
{
    QStringList texts;
    for (QAbstractButton *button : m_buttons->buttons())
        texts << button->text();
    return texts;
}

void TRadioGroup::setItems(const QStringList &items)
{
    // buttons() returns a list of its own, so removing from the group inside the loop does not
    // disturb it.
    for (QAbstractButton *button : m_buttons->buttons()) {
        m_buttons->removeButton(button);
        delete button;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        // The group's own object name is read now, so it must be set before the items for the
        // buttons to carry it.
        button->setObjectName(QStringLiteral("%1_%2").arg(objectName()).arg(i));
        m_buttons->addButton(button, i);
        m_layout->addWidget(button);
    }
}

int TRadioGroup::itemIndex() const
{
    // Gives -1 when nothing is checked, as after setItems.
    return m_buttons->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    // An index without a button, such as -1, falls through and clears the choice.
    if (QAbstractButton *button = m_buttons->button(index)) {
        button->setChecked(true);
        return;
    }
    // Exclusive groups refuse to uncheck their last button directly.
    if (QAbstractButton *checked = m_buttons->checkedButton()) {
        m_buttons->setExclusive(false);
        checked->setChecked(false);
        m_buttons->setExclusive(true);
    }
}
