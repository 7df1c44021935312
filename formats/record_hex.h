#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What the record layer shares between S-records and Intel HEX: both write a record as hex
// digits with a sum of its bytes. Faults of one record carry only the reason; the image reader
// adds the file's name and line.
class TRecordError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Decodes line from column from on into bytes and returns the sum of all its bytes but the
// last, which both formats' checksums are taken over. Throws TRecordError on an odd number of
// digits or a character that is no hex digit.
unsigned DecodeRecordHex(std::string_view line, std::size_t from, std::vector<std::uint8_t> &bytes);
