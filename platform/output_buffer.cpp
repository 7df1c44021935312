/*
 * Gathers output in pending_ and writes it to the descriptor once 4096 bytes have come together,
 * on a flush and at destruction. With escaping on, overflow and xsputn pass the text byte by byte
 * through Put, which rewrites control characters. The first failed write sets error_, and later
 * output is then discarded.
 */
#include "output_buffer.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace
{

constexpr std::size_t BufferSize = 4096;

std::string Escape(const char *form, unsigned c)
{
    char text[8];
    std::snprintf(text, sizeof text, form, c);
    return text;
}

} // namespace

TOutputBuffer::TOutputBuffer(int fd, bool escapeControls) : fd_(fd), escape_(escapeControls) {}

TOutputBuffer::~TOutputBuffer()
{
    // A 0xC2 still held back for its next byte would otherwise be lost.
    if (afterC2_)
        pending_ += '\xC2';
    Flush();
}

void TOutputBuffer::Put(unsigned char c)
{
    if (!escape_) {
        pending_ += char(c);
        return;
    }
    // UTF-8's C1 controls (U+0080 to U+009F) start with 0xC2; a terminal may take U+009B as CSI.
    if (afterC2_) {
        afterC2_ = false;
        if (c >= 0x80 && c <= 0x9F) {
            pending_ += Escape("\\u%04X", c);
            return;
        }
        pending_ += '\xC2';
    }
    if (c == 0xC2)
        afterC2_ = true;
    else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
        pending_ += Escape("\\x%02X", c);
    else
        pending_ += char(c);
}

bool TOutputBuffer::Flush()
{
    // After a failure the rest is dropped: the command reports the loss once, at its end.
    std::size_t written = 0;
    while (error_ == 0 && written < pending_.size()) {
        // write may take only a part, so the next call goes on after it; EINTR just tries again.
        const ssize_t n = write(fd_, pending_.data() + written, pending_.size() - written);
        if (n > 0)
            written += std::size_t(n);
        else if (n < 0 && errno != EINTR)
            error_ = errno;
    }
    pending_.clear();
    return error_ == 0;
}

TOutputBuffer::int_type TOutputBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    Put(static_cast<unsigned char>(traits_type::to_char_type(c)));
    if (pending_.size() >= BufferSize && !Flush())
        return traits_type::eof();
    return c;
}

std::streamsize TOutputBuffer::xsputn(const char *text, std::streamsize count)
{
    if (escape_)
        for (std::streamsize i = 0; i < count; ++i)
            Put(static_cast<unsigned char>(text[i]));
    else
        pending_.append(text, std::size_t(count));
    if (pending_.size() >= BufferSize && !Flush())
        return 0;
    return count;
}

int TOutputBuffer::sync()
{
    return Flush() ? 0 : -1;
}
