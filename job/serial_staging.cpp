/*
 * Puts a board's serial bytes into a memory image and stages the result. The staged file is
 * replaced by a rename, so it gets the new content whole or keeps what it had.
 */
#include "serial_staging.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

TMemoryImage WithSerial(TMemoryImage image, const TSerialBytes &serial)
{
    // Each byte looks for its own segment, so a serial may cross an edge: with four bytes at
    // 0x1000 and a segment whose last address is 0x1001, two are overwritten, and 0x1002 and
    // 0x1003 become one-byte segments.
    for (std::size_t i = 0; i < serial.Bytes.size(); ++i) {
        const std::uint32_t address = serial.Address + std::uint32_t(i);
        bool written = false;
        for (TImageSegment &segment : image.Segments)
            if (segment.Range().Contains(address)) {
                segment.Data[address - segment.Address] = serial.Bytes[i];
                written = true;
                break;
            }
        if (!written)
            image.Segments.push_back({address, {serial.Bytes[i]}});
    }
    std::sort(image.Segments.begin(), image.Segments.end(),
              [](const TImageSegment &a, const TImageSegment &b) { return a.Address < b.Address; });
    return image;
}

void StageSerial(const std::string &source, const std::string &path, const TSerialBytes &serial)
{
    TMemoryImage image;
    if (!source.empty())
        image = ReadImageFile(source, source);
    const std::string text = SRecordText(WithSerial(std::move(image), serial));
    const std::string temporary = path + ".serial";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        throw std::runtime_error("Cannot create file \"" + temporary + "\". " +
                                 std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept because fclose may change errno before a short write is reported.
    const int error = errno;
    // fclose stands first so that the file is closed on every path; its failure counts too, as
    // buffered data may be written only then.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = written ? errno : error;
        unlink(temporary.c_str());
        throw std::runtime_error("Cannot write file \"" + path + "\". " + std::strerror(reason));
    }
}
