/*
 * Writes an address range as hexadecimal text, with one number for a single address.
 */
#include "address_range.h"

#include "core/hex.h"

std::string AddressRangeText(const TAddressRange &range)
{
    return range.First == range.Last
               ? HexLiteral(range.First, 4)
               : HexLiteral(range.First, 4) + "\u2013" + HexLiteral(range.Last, 4);
}
