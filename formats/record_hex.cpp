#include "record_hex.h"

#include "core/hex.h"

unsigned DecodeRecordHex(std::string_view line, std::size_t from, std::vector<std::uint8_t> &bytes)
{
    const std::size_t digits = line.size() - from;
    if (digits % 2 != 0)
        throw TRecordError("odd number of hex digits");
    const std::size_t count = digits / 2;
    bytes.resize(count);
    const char *p = line.data() + from;
    // A byte stored through the vector may alias anything, the vector's own pointer too, which
    // was then read again for every byte; through a plain pointer ZVSEND meets its goal in
    // make bench, and misses it without.
    std::uint8_t *out = bytes.data();
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int h = HexDigitValue(p[2 * i]), l = HexDigitValue(p[2 * i + 1]);
        if ((h | l) < 0) {
            const std::size_t column = from + 2 * i + (h < 0 ? 0 : 1);
            throw TRecordError(std::string("bad hex digit '") + line[column] + "' in column " +
                               std::to_string(column + 1));
        }
        out[i] = static_cast<std::uint8_t>(h * 16 + l);
        sum += out[i];
    }
    return count ? sum - out[count - 1] : 0;
}
