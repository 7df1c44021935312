#include "wizard/Controls.h"

#include "wizard/Application.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>

#include <stdexcept>

void OpenAddress(const QUrl &address)
{
    if (!QDesktopServices::openUrl(address))
        throw std::runtime_error("Cannot open " + address.toString().toStdString());
}

void SetWarningColour(QLabel *label, bool warning)
{
    label->setStyleSheet(warning ? QStringLiteral("color: #b00000;") : QString());
}

namespace {

bool IsClick(QWidget *widget, QMouseEvent *event)
{
    return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

}

TImage::TImage(QWidget *parent) : QWidget(parent) {}

void TImage::SetPicture(TSource source)
{
    source_ = source;
    update();
}

const QImage &TImage::Picture() const
{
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
        painter.drawImage((width() - picture.width()) / 2, (height() - picture.height()) / 2,
                          picture);
    }
}

TProUrlImage::TProUrlImage(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TProUrlImage::SetUrl(const QUrl &url)
{
    url_ = url;
    setToolTip(url.toString());
}

void TProUrlImage::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void TProUrlImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (IsClick(this, event))
        RunGuarded([this] { OpenAddress(url_); });
}

TProUrlLabel::TProUrlLabel(const QString &text, const QUrl &url, QWidget *parent)
    : QLabel(text, parent), url_(url)
{
    // Only the underline is set here; face and size still come from the window.
    QFont underlined;
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    setPalette(blue);
    setCursor(Qt::PointingHandCursor);
    setToolTip(url.toString());
}

void TProUrlLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void TProUrlLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (IsClick(this, event))
        RunGuarded([this] { OpenAddress(url_); });
}
