#pragma once

#include <cstdint>
#include <optional>
#include <string>

// How a job numbers its boards: where each board's number goes, how it is written and which
// numbers are handed out.
struct TSerialRule {
    enum TMemory { Flash, EEPROM };
    enum TFormat { LE, BE, BCD, DEC, HEX };
    enum TOnFailure { Reuse, Burn };

    TMemory Memory = EEPROM;
    std::uint32_t Address = 0;
    TFormat Format = BE;
    unsigned Size = 2;
    std::uint64_t Start = 1;
    std::uint64_t Step = 1;
    std::optional<std::uint64_t> Last;
    TOnFailure OnFailure = Reuse;
    std::string Database; // a PostgreSQL connection string; empty: numbers kept beside the job

    bool operator==(const TSerialRule &other) const;
};
