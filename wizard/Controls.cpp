/*
 * Opens web links from widgets and paints pictures that are looked up at drawing time.
 * TProUrlImage and TProUrlLabel each attach a TLinkClick, which filters the widget's mouse events
 * and hands the address to OpenAddress, where a failure becomes an exception. TImage keeps a
 * picture source instead of an image, so its paint handler asks for the picture anew at each
 * repaint.
 */
#include "wizard/Controls.h"

#include "wizard/Application.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>

#include <functional>
#include <stdexcept>

void OpenAddress(const QUrl &address)
{
    if (!QDesktopServices::openUrl(address))
        throw std::runtime_error("Cannot open " + address.toString().toStdString());
}

void SetWarningColour(QLabel *label, bool warning)
{
    // An empty style sheet gives the label its ordinary colour back. Either call replaces whatever
    // style sheet the label had.
    label->setStyleSheet(warning ? QStringLiteral("color: #b00000;") : QString());
}

namespace
{

// Makes a control a link: the press is taken, and a left-button release over the control
// opens the address it gives at that moment.
class TLinkClick : public QObject
{
  public:
    // The control becomes the parent, so callers can drop the pointer they get from new: the
    // filter is deleted with the control.
    TLinkClick(QWidget *control, std::function<QUrl()> address)
        : QObject(control), control_(control), address_(std::move(address))
    {
        control->setCursor(Qt::PointingHandCursor);
        control->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != control_)
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A release of another button, or one after dragging off the control, is swallowed
            // without opening anything. OpenAddress can throw and Qt does not support exceptions
            // leaving an event handler, so the call goes through RunGuarded.
            if (mouse->button() == Qt::LeftButton &&
                control_->rect().contains(mouse->position().toPoint()))
                RunGuarded([this] { OpenAddress(address_()); });
        } else if (event->type() != QEvent::MouseButtonPress) {
            return false;
        }
        event->accept();
        return true;
    }

  private:
    QWidget *control_;
    std::function<QUrl()> address_;
};

} // namespace

TImage::TImage(QWidget *parent) : QWidget(parent) {}

void TImage::SetPicture(TSource source)
{
    source_ = source;
    update();
}

const QImage &TImage::Picture() const
{
    // Static because a reference to it is returned; with no source set, painting this null image
    // draws nothing.
    static const QImage none;
    return source_ ? source_() : none;
}

void TImage::SetStretch(bool stretch)
{
    stretch_ = stretch;
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    const QImage &picture = Picture();
    QPainter painter(this);
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), picture);
    } else {
        // A picture larger than the widget gets a negative offset and is cropped evenly: 100
        // pixels wide in a widget of 60 starts at -20.
        painter.drawImage((width() - picture.width()) / 2, (height() - picture.height()) / 2,
                          picture);
    }
}

TProUrlImage::TProUrlImage(QWidget *parent) : QWidget(parent)
{
    // Reads url_ at the click, so an address given later through SetUrl is the one opened.
    new TLinkClick(this, [this] { return url_; });
}

void TProUrlImage::SetUrl(const QUrl &url)
{
    url_ = url;
    setToolTip(url.toString());
}

TProUrlLabel::TProUrlLabel(const QString &text, const QUrl &url, QWidget *parent)
    : QLabel(text, parent)
{
    // Only the underline is set here; face and size still come from the window.
    QFont underlined;
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    setPalette(blue);
    setToolTip(url.toString());
    new TLinkClick(this, [url] { return url; });
}
