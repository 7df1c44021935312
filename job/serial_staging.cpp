#include "serial_staging.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace
{

constexpr std::size_t RecordBytes = 32;

// Two upper-case hex digits. With snprintf for each of a full flash's 60,000 bytes, writing
// the staged image cost more than all the rest of a serialised upload's own work.
void AppendHexByte(std::string &text, unsigned byte)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    text += Digits[(byte >> 4) & 0xF];
    text += Digits[byte & 0xF];
}

void AppendRecord(std::string &text, char type, std::uint32_t address, unsigned addressBytes,
                  const std::uint8_t *data, std::size_t count)
{
    const unsigned length = unsigned(addressBytes + count + 1);
    unsigned sum = length;
    text += 'S';
    text += type;
    AppendHexByte(text, length);
    for (unsigned i = addressBytes; i-- > 0;) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        sum += b;
        AppendHexByte(text, b);
    }
    for (std::size_t i = 0; i < count; ++i) {
        sum += data[i];
        AppendHexByte(text, data[i]);
    }
    AppendHexByte(text, ~sum & 0xFF);
    text += "\r\n";
}

} // namespace

TMemoryImage WithSerial(TMemoryImage image, const TSerialBytes &serial)
{
    for (std::size_t i = 0; i < serial.Bytes.size(); ++i) {
        const std::uint32_t address = serial.Address + std::uint32_t(i);
        bool written = false;
        for (TImageSegment &segment : image.Segments)
            if (address >= segment.Address && address < segment.End()) {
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

std::string SRecordText(const TMemoryImage &image)
{
    std::uint64_t end = 0;
    for (const TImageSegment &segment : image.Segments)
        end = std::max(end, segment.End());
    const unsigned addressBytes = end <= 0x10000 ? 2 : end <= 0x1000000 ? 3 : 4;
    const char dataType = char('0' + addressBytes - 1);
    const char endType = char('0' + 11 - addressBytes);
    std::string text;
    const std::uint8_t header[] = {'z', 'e', 'l', 'v', 'a', 'n', 'e'};
    AppendRecord(text, '0', 0, 2, header, sizeof header);
    for (const TImageSegment &segment : image.Segments)
        for (std::size_t at = 0; at < segment.Data.size(); at += RecordBytes)
            AppendRecord(text, dataType, segment.Address + std::uint32_t(at), addressBytes,
                         segment.Data.data() + at, std::min(RecordBytes, segment.Data.size() - at));
    AppendRecord(text, endType, 0, addressBytes, nullptr, 0);
    return text;
}

void StageSerial(const std::string &path, bool staged, const TSerialBytes &serial)
{
    TMemoryImage image;
    if (staged)
        image = ReadImageFile(path, path);
    const std::string text = SRecordText(WithSerial(std::move(image), serial));
    const std::string temporary = path + ".serial";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        throw std::runtime_error("Cannot create file \"" + temporary + "\". " +
                                 std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int error = errno;
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int reason = written ? errno : error;
        unlink(temporary.c_str());
        throw std::runtime_error("Cannot write file \"" + path + "\". " + std::strerror(reason));
    }
}
