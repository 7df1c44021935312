#include "platform/output_buffer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

namespace
{

// What a stream through the buffer leaves on a pipe.
std::string Written(const std::string &text, bool escape)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    {
        TOutputBuffer buffer(fds[1], escape);
        std::ostream out(&buffer);
        // In pieces, as a message is put together, so that no character depends on one write.
        for (const char c : text)
            out << c;
        out.flush();
        EXPECT_EQ(buffer.Error(), 0);
    }
    close(fds[1]);
    std::string read;
    char chunk[256];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        read.append(chunk, std::size_t(n));
    close(fds[0]);
    return read;
}

// Messages name files as given; their control characters reach the terminal escaped, while
// line ends, tabs and other text (UTF-8 too) pass.
TEST(OutputBuffer, MessagesShowControlCharactersEscaped)
{
    const struct {
        std::string given, shown;
    } cases[] = {
        {"zelvane: \"\x1b]0;owned\x07.zvp\" was not found.\n",
         "zelvane: \"\\x1B]0;owned\\x07.zvp\" was not found.\n"},
        {"a\rb\x7f"
         "c\tend\n",
         "a\\x0Db\\x7Fc\tend\n"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"csi \xc2\x9b"
         "31m",
         "csi \\u009B31m"},
        {"0x8000\xe2\x80\x93"
         "0x80FF, \xc2\xb5s, \xc2",
         "0x8000\xe2\x80\x93"
         "0x80FF, \xc2\xb5s, \xc2"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Written(c.given, true), c.shown) << c.shown;
        EXPECT_EQ(Written(c.given, false), c.given) << c.shown;
    }
}

// A full disk, or a reader gone, is kept as the first error, and the stream reports failure.
TEST(OutputBuffer, KeepsTheFirstFailure)
{
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    {
        TOutputBuffer buffer(full, false);
        std::ostream out(&buffer);
        out << "records\n";
        out.flush();
        EXPECT_FALSE(out);
        EXPECT_EQ(buffer.Error(), ENOSPC);
    }
    close(full);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    {
        TOutputBuffer buffer(fds[1], false);
        std::ostream out(&buffer);
        out << std::string(100000, 'x') << std::flush;
        EXPECT_EQ(buffer.Error(), EPIPE);
    }
    std::signal(SIGPIPE, previous);
    close(fds[1]);
}

} // namespace
