/*
 * Keeps one help window for the process and shows an HTML file in it beside a list of topics. Show
 * reads the file, then walks the resulting document to fill the list and anchors_ in step, so that
 * a row number finds its anchor. Picking a row leads to TopicSelected, which scrolls the text.
 * Show blocks the list's signals while it works, so it has to position the text itself.
 */
#include "wizard/controls/HelpViewer.h"

#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include <stdexcept>

namespace
{

THelpViewer *instance = nullptr;

}

THelpViewer *THelpViewer::Instance()
{
    if (!instance)
        instance = new THelpViewer;
    return instance;
}

THelpViewer *THelpViewer::Existing()
{
    return instance;
}

// Pointers handed out earlier dangle after this; clearing instance lets the next Instance() build
// a new window.
void THelpViewer::Release()
{
    delete instance;
    instance = nullptr;
}

THelpViewer::THelpViewer() : contents_(new QListWidget), text_(new QTextBrowser)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Help Topics: ST7 Zelvane"));
    contents_->setObjectName(QStringLiteral("Contents"));
    // A long topic title breaks onto a second line rather than being cut.
    contents_->setWordWrap(true);
    contents_->setTextElideMode(Qt::ElideNone);
    contents_->setResizeMode(QListView::Adjust);
    contents_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setObjectName(QStringLiteral("Text"));
    text_->setOpenExternalLinks(true);

    auto *splitter = new QSplitter;
    splitter->addWidget(contents_);
    splitter->addWidget(text_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({190, 510});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    resize(720, 520);

    connect(contents_, &QListWidget::currentRowChanged, this, &THelpViewer::TopicSelected);
    // Closing just hides the window, which isn't set to delete itself on close, so instance stays
    // valid.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
}

void THelpViewer::Show(const QString &fileName, const QString &anchor)
{
    QFile file(fileName);
    // Opened before anything is changed, so a failure leaves the previous text and topics in
    // place.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw std::runtime_error(QStringLiteral("Cannot open help file %1: %2")
                                     .arg(fileName, file.errorString())
                                     .toStdString());
    }
    text_->setHtml(QString::fromUtf8(file.readAll()));

    const QSignalBlocker quiet(contents_);
    contents_->clear();
    anchors_.clear();
    contents_->addItem(QStringLiteral("Contents"));
    anchors_ << QString();
    // A heading without an anchor gets no row, and one with several goes by the first. Three
    // headings, one of them without an anchor, give rows 0 to 2.
    for (QTextBlock block = text_->document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() != 2)
            continue;
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QStringList names = fragment.fragment().charFormat().anchorNames();
            if (!names.isEmpty()) {
                anchors_ << names.constFirst();
                contents_->addItem(block.text().trimmed());
                break;
            }
        }
    }

    contents_->setCurrentRow(0);
    text_->moveCursor(QTextCursor::Start);
    show();
    raise();
    activateWindow();
    // Once shown, where the text is laid out and the anchor can be scrolled to.
    const int topic = anchor.isEmpty() ? -1 : int(anchors_.indexOf(anchor));
    if (topic > 0) {
        // quiet is still in force, so this moves the selection and leaves the scrolling to the
        // timer, which reads the row when it fires: a topic picked meanwhile wins.
        contents_->setCurrentRow(topic);
        // Again once the text is laid out at the window's size.
        QTimer::singleShot(0, this, [this] { TopicSelected(contents_->currentRow()); });
    }
}

QString THelpViewer::CurrentTopic() const
{
    const QListWidgetItem *item = contents_->currentItem();
    return item ? item->text() : QString();
}

QStringList THelpViewer::Topics() const
{
    QStringList topics;
    for (int row = 0; row < contents_->count(); ++row)
        topics << contents_->item(row)->text();
    return topics;
}

void THelpViewer::TopicSelected(int row)
{
    // A row of -1, reported when nothing is current, matches neither branch and leaves the text
    // where it is.
    if (row == 0) {
        text_->moveCursor(QTextCursor::Start);
        text_->verticalScrollBar()->setValue(0);
    } else if (row > 0 && row < anchors_.size())
        text_->scrollToAnchor(anchors_[row]);
}
