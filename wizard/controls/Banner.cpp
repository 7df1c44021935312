/*
 * Decodes JPEG bytes into an RGB image with libjpeg and keeps the banner picture for the life of
 * the program. DecodeJpeg owns the image and the error record and hands both to DecodeInto; a
 * fatal libjpeg error jumps back there, comes out as false, and only then becomes an exception.
 */
#include "wizard/controls/Banner.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace
{

// libjpeg reports fatal errors through a callback that must not return; it jumps back to
// the decoder, which turns the message into an exception outside libjpeg's C frames.
struct TJpegError {
    // Must stay the first member: JpegErrorExit gets a pointer to it and casts that to the whole
    // struct.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    auto *error = reinterpret_cast<TJpegError *>(info->err);
    (*info->err->format_message)(info, error->Message);
    std::longjmp(error->Jump, 1);
}

// Drops libjpeg's warnings and traces, which would otherwise go to stderr; a picture that only
// causes warnings is still returned.
void JpegSilence(j_common_ptr, int) {}

// Kept free of objects with destructors, as longjmp skips them.
bool DecodeInto(const QByteArray &data, QImage &image, TJpegError &error)
{
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = JpegErrorExit;
    error.Manager.emit_message = JpegSilence;
    // Set before the first libjpeg call that can fail, since the error callback jumps here.
    if (setjmp(error.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Three bytes a pixel, to match Format_RGB888 below; it must be set between reading the header
    // and starting.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        // Asks for each row's address because QImage pads rows to four bytes: 5 pixels take 15
        // bytes in a row of 16.
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray &data)
{
    if (data.isEmpty())
        throw std::runtime_error("Cannot decode picture: no data");
    QImage image;
    TJpegError error{};
    if (!DecodeInto(data, image, error))
        throw std::runtime_error(std::string("Cannot decode picture: ") + error.Message);
    return image;
}

const QImage &BannerPicture()
{
    // If the decoding throws, the static stays unset and the next call tries again.
    static const QImage picture = [] {
        QFile file(QStringLiteral(":/banner.jpg"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("Cannot open the banner picture");
        return DecodeJpeg(file.readAll());
    }();
    return picture;
}
