#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

// A framed, captioned set of exclusive choices addressed by item index, as the wizard's
// option lists are stored by index in the job settings. The items share the frame's inside
// in equal rows, each row clickable over its whole width, as the original windows had them.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex NOTIFY itemIndexChanged)

  public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QStringList items() const;
    void setItems(const QStringList &items);

    // -1 when no item is chosen.
    int itemIndex() const;
    void setItemIndex(int index);

  signals:
    void itemIndexChanged(int index);

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    void ArrangeItems();

    QButtonGroup *buttons_;
};
