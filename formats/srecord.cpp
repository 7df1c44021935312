/*
 * Converts single S-records between text and bytes: DecodeSRecord checks a line and returns a view
 * into the caller's buffer, while WriteSRecord fills room the caller has set aside. Both take the
 * checksum as the inverted low byte of a sum that includes the length.
 */
#include "srecord.h"

#include "core/hex.h"
#include "formats/record_hex.h"

TSRecord DecodeSRecord(std::string_view line, std::vector<std::uint8_t> &buffer)
{
    if (line.size() < 2 || line[0] != 'S')
        throw TRecordError("not an S-record line");
    // Address bytes by type digit; the 0 for type 4 goes unused because that type is refused
    // below.
    static const int addressLength[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    // A text line that merely begins with S ("Sample") is no record of an unknown type.
    if (line[1] < '0' || line[1] > '9')
        throw TRecordError("not an S-record line");
    const int type = line[1] - '0';
    if (type == 4)
        throw TRecordError(std::string("unknown record type S") + line[1]);
    const unsigned sum = DecodeRecordHex(line, 2, buffer);
    if (buffer.empty())
        throw TRecordError("record has no length");
    const std::size_t count = buffer[0];
    if (count != buffer.size() - 1)
        throw TRecordError("record length " + HexLiteral(static_cast<std::uint32_t>(count), 2) +
                           " does not match its " + std::to_string(buffer.size() - 1) + " bytes");
    const int alen = addressLength[type];
    // The extra 1 is the checksum. Without this test the unsigned subtraction for Size could wrap
    // to a huge value.
    if (count < static_cast<std::size_t>(alen) + 1)
        throw TRecordError("record too short for its address");
    // "S9030000FC" sums to 3, whose inverted low byte is 0xFC.
    const std::uint8_t expected = static_cast<std::uint8_t>(~sum);
    if (buffer.back() != expected)
        throw TRecordError("checksum " + HexLiteral(buffer.back(), 2) + ", expected " +
                           HexLiteral(expected, 2));
    TSRecord record;
    record.Type = type;
    for (int i = 1; i <= alen; ++i)
        record.Address = (record.Address << 8) | buffer[i];
    record.Data = buffer.data() + 1 + alen;
    record.Size = count - alen - 1;
    return record;
}

char *WriteSRecord(char *out, char type, std::uint32_t address, unsigned addressBytes,
                   const std::uint8_t *data, std::size_t count)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    // The length is written as two hex digits, so address, data and checksum together must not
    // exceed 255 bytes.
    const unsigned length = unsigned(addressBytes + count + 1);
    unsigned sum = length;
    char *at = out;
    *at++ = 'S';
    *at++ = type;
    const auto hex = [](char *to, unsigned byte) {
        to[0] = Digits[(byte >> 4) & 0xF];
        to[1] = Digits[byte & 0xF];
    };
    hex(at, length);
    at += 2;
    // The address goes out high byte first: with two address bytes the shifts are 8, then 0.
    for (unsigned i = addressBytes; i-- > 0; at += 2) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        sum += b;
        hex(at, b);
    }
    for (std::size_t i = 0; i < count; ++i) {
        sum += data[i];
        hex(at + 2 * i, data[i]);
    }
    at += 2 * count;
    hex(at, ~sum & 0xFF);
    at[2] = '\r';
    at[3] = '\n';
    return at + 4;
}
