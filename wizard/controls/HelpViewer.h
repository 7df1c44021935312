#pragma once

#include <QString>
#include <QWidget>

class QListWidget;
class QTextBrowser;

// Shows the wizard's HTML help file: a list of its topics beside the text, headed by the
// contents view, the top of the file. Each topic is a level-two heading carrying an anchor.
class THelpViewer : public QWidget
{
    Q_OBJECT
  public:
    static THelpViewer *Instance();
    static THelpViewer *Existing();
    static void Release();

    // Loads the file and shows it at the topic of the anchor, or at its contents view when
    // the anchor is empty or names no topic; throws std::runtime_error naming the file and
    // the reason when it can't be read.
    void Show(const QString &fileName, const QString &anchor = {});

    QStringList Topics() const;
    QString CurrentTopic() const;

  private:
    THelpViewer();
    void TopicSelected(int row);

    QListWidget *contents_;
    QTextBrowser *text_;
    QStringList anchors_;
};
