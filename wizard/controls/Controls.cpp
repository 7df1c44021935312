#include "wizard/controls/Controls.h"

#include "core/contrast.h"
#include "wizard/controls/Application.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <stdexcept>

void OpenAddress(const QUrl &address)
{
    if (!QDesktopServices::openUrl(address))
        throw std::runtime_error("Cannot open " + address.toString().toStdString());
}

namespace
{

QColor ReadableWarning(const QPalette &palette)
{
    const QColor background = palette.color(QPalette::Window);
    const TRgb warning = WarningColour({background.red(), background.green(), background.blue()});
    return QColor(warning.Red, warning.Green, warning.Blue);
}

// Gives a label's text a colour taken from its palette, and takes it again whenever the
// palette changes, as when the desktop turns to a dark theme while the program runs.
class TPaletteText : public QObject
{
  public:
    using TPick = QColor (*)(const QPalette &);

    TPaletteText(QLabel *label, TPick pick) : QObject(label), label_(label), pick_(pick)
    {
        setObjectName(Name);
        label->installEventFilter(this);
        Apply();
    }

    // Found by name: without a meta-object of its own, a search by type would take any child.
    static TPaletteText *Of(QLabel *label)
    {
        return static_cast<TPaletteText *>(
            label->findChild<QObject *>(Name, Qt::FindDirectChildrenOnly));
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == label_ && event->type() == QEvent::PaletteChange)
            Apply();
        return false;
    }

  private:
    // Setting the colour changes the palette again; only a different colour is set.
    void Apply()
    {
        const QColor colour = pick_(label_->palette());
        if (label_->palette().color(QPalette::WindowText) == colour)
            return;
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, colour);
        label_->setPalette(palette);
    }

    static inline const QString Name = QStringLiteral("paletteText");
    QLabel *label_;
    TPick pick_;
};

} // namespace

void SetWarningColour(QLabel *label, bool warning)
{
    TPaletteText *colour = TPaletteText::Of(label);
    if (warning && !colour) {
        new TPaletteText(label, ReadableWarning);
    } else if (!warning && colour) {
        delete colour;
        label->setPalette(QPalette());
    }
}

QWidget *ScrollWhenLong(QLabel *label)
{
    auto *area = new QScrollArea(label->parentWidget());
    area->setObjectName(label->objectName() + QStringLiteral("Scroll"));
    area->setGeometry(label->geometry());
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    area->stackUnder(label);
    area->setWidget(label);
    // The label keeps the window's background rather than the area's.
    label->setAutoFillBackground(false);
    QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, area,
                     [area](int, int maximum) {
                         area->setFocusPolicy(maximum > 0 ? Qt::StrongFocus : Qt::NoFocus);
                     });
    return area;
}

namespace
{

// Makes a control a link: the press is taken, and a left-button release over the control
// opens the address it gives at that moment.
class TLinkClick : public QObject
{
  public:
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
    new TPaletteText(this, [](const QPalette &palette) { return palette.color(QPalette::Link); });
    setToolTip(url.toString());
    new TLinkClick(this, [url] { return url; });
}
