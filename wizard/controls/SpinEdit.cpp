/*
 * Keeps the number only as the line edit's text: reading, stepping and the arrow states parse it
 * afresh, and the bounds are applied when a value is set or the focus leaves, not while typing.
 */
#include "SpinEdit.h"

#include <QLineEdit>
#include <QLocale>

#include <algorithm>

TSpinEdit::TSpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    setAccelerated(false);
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::textChanged);
}

int TSpinEdit::maxLength() const
{
    return lineEdit()->maxLength();
}

void TSpinEdit::setMaxLength(int length)
{
    lineEdit()->setMaxLength(length);
}

int TSpinEdit::value() const
{
    bool ok = false;
    const int parsed = text().toInt(&ok);
    return ok ? parsed : min_;
}

void TSpinEdit::setValue(int value)
{
    lineEdit()->setText(QString::number(std::clamp(value, min_, max_)));
}

void TSpinEdit::stepBy(int steps)
{
    // With bounds 0 and 100, one step up from 100 stays at 100, and from an empty box gives 1.
    setValue(value() + steps);
    selectAll();
}

QValidator::State TSpinEdit::validate(QString &input, int &) const
{
    // A lone sign or "1.5" passes here although toInt refuses it; value then reads as the lower
    // bound.
    const QChar decimal = locale().decimalPoint().at(0);
    for (const QChar c : input)
        if (!c.isDigit() && c != u'+' && c != u'-' && c != decimal)
            return QValidator::Invalid;
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (value() < max_)
        enabled |= StepUpEnabled;
    if (value() > min_)
        enabled |= StepDownEnabled;
    return enabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    bool ok = false;
    const int parsed = text().toInt(&ok);
    if (ok && (parsed < min_ || parsed > max_))
        setValue(parsed);
    QAbstractSpinBox::focusOutEvent(event);
}
