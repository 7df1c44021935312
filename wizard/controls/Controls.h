#pragma once

#include <QImage>
#include <QLabel>
#include <QUrl>
#include <QWidget>

// Opens a web or e-mail address through the desktop's URL handler, never through a shell;
// throws std::runtime_error when the desktop has no handler for it.
void OpenAddress(const QUrl &address);

// Shows a label's text in the wizard's warning red, made readable on the window's background
// in any palette (WarningColour), or back in the window's own colour.
void SetWarningColour(QLabel *label, bool warning);

// Puts a word-wrapped label, in its place and size, into a frameless area that scrolls its
// text when it grows past the label's height. The window's size is fixed, and a summary with
// its checksums may need more lines than there is room for; the area takes keyboard focus
// (arrows, Page Up and Down) only while there is something to scroll. Returns the area.
QWidget *ScrollWhenLong(QLabel *label);

// A picture, drawn centred (and clipped) in its area, or stretched to fill it. The picture is
// asked of its source only when it is drawn, so that a window can show before it is decoded.
class TImage : public QWidget
{
    Q_OBJECT
  public:
    using TSource = const QImage &(*)();

    explicit TImage(QWidget *parent = nullptr);

    void SetPicture(TSource source);
    const QImage &Picture() const;
    void SetStretch(bool stretch);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    TSource source_ = nullptr;
    bool stretch_ = false;
};

// An invisible region lying over a picture that opens its address when clicked.
class TProUrlImage : public QWidget
{
    Q_OBJECT
  public:
    explicit TProUrlImage(QWidget *parent = nullptr);

    void SetUrl(const QUrl &url);

  private:
    QUrl url_;
};

// A label in the palette's link colour, underlined, that opens its address when clicked.
class TProUrlLabel : public QLabel
{
    Q_OBJECT
  public:
    TProUrlLabel(const QString &text, const QUrl &url, QWidget *parent = nullptr);
};
