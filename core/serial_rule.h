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
    // Where the numbers are kept, not how they are made: a sequence's rule is compared without
    // these three.
    std::string Sequence; // the sequence's own name; empty in a profile of the previous form
    std::string Database; // a PostgreSQL connection string; empty: the embedded store
    std::string Store;    // the embedded store's file; empty: the user's own

    bool operator==(const TSerialRule &other) const;
};
