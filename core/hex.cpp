/*
 * Both forms go through snprintf into 16 bytes, so longer padding is cut at 15 characters.
 */
#include "hex.h"

#include <cstdio>

std::string HexText(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string HexLiteral(std::uint32_t value, int digits)
{
    return "0x" + HexText(value, digits);
}
