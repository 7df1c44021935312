#include "RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QPainter>
#include <QRadioButton>

namespace
{

// Takes a click anywhere on its row, not only on the circle and the text.
class TGroupButton : public QRadioButton
{
  public:
    TGroupButton(const QString &text, QWidget *parent) : QRadioButton(text, parent) {}

  protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent), buttons_(new QButtonGroup(this))
{
    connect(buttons_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

QStringList TRadioGroup::items() const
{
    QStringList texts;
    for (QAbstractButton *button : buttons_->buttons())
        texts << button->text();
    return texts;
}

void TRadioGroup::setItems(const QStringList &items)
{
    for (QAbstractButton *button : buttons_->buttons()) {
        buttons_->removeButton(button);
        delete button;
    }
    QWidget *previous = nullptr;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new TGroupButton(items[i], this);
        button->setObjectName(QStringLiteral("%1_%2").arg(objectName()).arg(i));
        buttons_->addButton(button, i);
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    // Tab order set on the group reaches its items through the proxy.
    setFocusProxy(buttons_->button(0));
    ArrangeItems();
}

int TRadioGroup::itemIndex() const
{
    return buttons_->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (QAbstractButton *button = buttons_->button(index)) {
        button->setChecked(true);
        return;
    }
    // Exclusive groups refuse to uncheck their last button directly.
    if (QAbstractButton *checked = buttons_->checkedButton()) {
        buttons_->setExclusive(false);
        checked->setChecked(false);
        buttons_->setExclusive(true);
    }
}

void TRadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    ArrangeItems();
}

void TRadioGroup::changeEvent(QEvent *event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        ArrangeItems();
}

// The caption sits on the frame line rather than above the frame as the desktop styles draw
// it, which leaves the seven oscillators and the four detection levels room in the frames of
// the original windows.
void TRadioGroup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int textHeight = fontMetrics().height();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(QRect(0, textHeight / 2, width() - 1, height() - textHeight / 2 - 1));
    if (title().isEmpty())
        return;
    const QRect caption(8, 0, fontMetrics().horizontalAdvance(title()) + 4, textHeight);
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter | Qt::TextShowMnemonic, title());
}

// Below a line of text the inside is split into equal rows, the odd pixels going above the
// first row; a layout would instead give each item its preferred height and crowd the long
// oscillator list out of its frame.
void TRadioGroup::ArrangeItems()
{
    const QList<QAbstractButton *> buttons = buttons_->buttons();
    if (buttons.isEmpty())
        return;
    const int textHeight = fontMetrics().height();
    const int count = int(buttons.size());
    const int inside = height() - textHeight - 5;
    const int rowHeight = inside / count;
    const int top = textHeight + 1 + (inside % count) / 2;
    for (QAbstractButton *button : buttons) {
        const int row = buttons_->id(button);
        button->setGeometry(8, top + row * rowHeight, width() - 12, rowHeight);
    }
}
