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

    int minValue() const { return min_; }
    void setMinValue(int value) { min_ = value; }
    int maxValue() const { return max_; }
    void setMaxValue(int value) { max_ = value; }
    int maxLength() const;
    void setMaxLength(int length);

    // The text as an integer, or the lower bound when it is not one.
    int value() const;
    void setValue(int value);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

  signals:
    void textChanged(const QString &text);

  protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    int min_ = 0;
    int max_ = 100;
};
