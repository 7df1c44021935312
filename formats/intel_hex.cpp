/*
 * Decodes one Intel HEX line in stages, each relying on the one before: digits to bytes, then
 * length, checksum and type. The returned record borrows its data from the caller's buffer, so
 * decoding the next line into that buffer ends its use.
 */
#include "intel_hex.h"

#include "core/hex.h"
#include "formats/record_hex.h"

TIntelHexRecord DecodeIntelHex(std::string_view line, std::vector<std::uint8_t> &buffer)
{
    if (line.empty() || line[0] != ':')
        throw TRecordError("not an Intel HEX line");
    const unsigned sum = DecodeRecordHex(line, 1, buffer);
    if (buffer.size() < 5)
        throw TRecordError("record too short");
    const std::size_t count = buffer[0];
    // The five bytes besides the data are the count, two of address, the type and the checksum: a
    // count of 0x10 needs 21 bytes.
    if (count + 5 != buffer.size())
        throw TRecordError("record length " + HexLiteral(static_cast<std::uint32_t>(count), 2) +
                           " does not match its " + std::to_string(buffer.size() - 5) +
                           " data bytes");
    // For ":00000001FF" the sum is 1 and 0xFF is expected; a low byte of 0 gives 0x100, which the
    // cast wraps to 0.
    const std::uint8_t expected = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
    if (buffer.back() != expected)
        throw TRecordError("checksum " + HexLiteral(buffer.back(), 2) + ", expected " +
                           HexLiteral(expected, 2));
    TIntelHexRecord record;
    record.Offset = (buffer[1] << 8) | buffer[2];
    record.Type = buffer[3];
    record.Data = buffer.data() + 4;
    record.Size = count;
    auto needLength = [&](std::size_t n) {
        if (count != n)
            throw TRecordError("record type " + HexLiteral(record.Type, 2) + " needs " +
                               std::to_string(n) + " data bytes, not " + std::to_string(count));
    };
    switch (record.Type) {
    case 0:
        break;
    case 1:
        needLength(0);
        break;
    case 2:
    case 4:
        needLength(2);
        break;
    case 3:
    case 5: // start address: the device starts from its reset vector instead
        needLength(4);
        break;
    default:
        throw TRecordError("unknown record type " + HexLiteral(record.Type, 2));
    }
    return record;
}
