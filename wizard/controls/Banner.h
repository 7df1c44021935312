#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a JPEG held in memory; throws std::runtime_error with libjpeg's reason when the
// data is not a JPEG it can read.
QImage DecodeJpeg(const QByteArray &data);

// The product picture every window shows, carried inside the program, decoded once, when
// first asked for.
const QImage &BannerPicture();
