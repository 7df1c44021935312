#pragma once

#include <streambuf>
#include <string>

// A stream buffer that writes to a descriptor (standard output or error) and keeps the first
// failure, so that a command whose output was lost (a full disk, /dev/full, a reader gone) can
// end saying so rather than with success. For messages it shows control characters escaped
// ("\x1B", "\u009B"), so that a file name holding them can't drive the terminal; line ends and
// tabs pass.
class TOutputBuffer : public std::streambuf
{
  public:
    TOutputBuffer(int fd, bool escapeControls);
    ~TOutputBuffer() override;
    TOutputBuffer(const TOutputBuffer &) = delete;
    TOutputBuffer &operator=(const TOutputBuffer &) = delete;

    // The errno of the first write that failed, 0 while none has.
    int Error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *text, std::streamsize count) override;
    int sync() override;

  private:
    void Put(unsigned char c);
    bool Flush();

    int fd_;
    bool escape_;
    bool afterC2_ = false; // the lead byte of a UTF-8 character from U+0080 to U+00BF came last
    std::string pending_;
    int error_ = 0;
};
