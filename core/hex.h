#pragma once

#include <cstdint>
#include <string>

// Hexadecimal digits as every file and message of the system writes them: upper case,
// zero-padded to at least digits places, no prefix ("0FED").
std::string HexText(std::uint32_t value, int digits);

// The same with the "0x" of C and of the datasheets' addresses: "0x0FED".
std::string HexLiteral(std::uint32_t value, int digits);

// The value of one hex digit of either case, -1 for any other character. A table, since
// decoding image text is most of a loader run.
struct THexDigits {
    signed char Value[256];
    constexpr THexDigits() : Value()
    {
        for (int c = 0; c < 256; ++c)
            Value[c] = c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                              : -1;
    }
};
inline constexpr THexDigits HexDigits;

inline int HexDigitValue(char c)
{
    return HexDigits.Value[static_cast<unsigned char>(c)];
}
