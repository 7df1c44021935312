#pragma once

#include <QAbstractSpinBox>

// A numeric box that, unlike QSpinBox, lets any short number be typed and only pulls it into
// range when the focus leaves; an empty box stays empty and reads as the lower bound.
class TSpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)

public:
    explicit TSpinEdit(QWidget *parent = nullptr);

    int minValue() const { return m_min; }
    void setMinValue(int value) { m_min = value; }
    int maxValue() const { return m_max; }
    void setMaxValue(int value) { m_max = value; }
    int maxLength() const;
    void setMaxLength(int length);

    // The text as an integer, or the lower bound when it is not one.
    int value() const;
    void setValue(int value);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int m_min = 0;
    int m_max = 100;
};
