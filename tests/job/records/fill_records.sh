#!/usr/bin/env bash
# Prints the SQL that fills a record store whose tables are made and whose sequence is started
# with COUNT done uploads of that sequence, numbered 1 to COUNT, in one transaction: a store
# with a long history in seconds rather than through COUNT uploads (for tests and benchmarks).
#   fill_records.sh sqlite|postgresql SEQUENCE COUNT
# The records are as uploads write them: a start every 20 seconds from 2024 on, four stations,
# checksums that differ from board to board.
set -euo pipefail
dialect=$1 sequence=$2 count=$3
columns='sequence, start_utc, duration_ms, station, "user", profile, device, option_bytes, port,
    serial, serial_bytes, flash_crc32_of, flash_crc32, flash_sum, eeprom_crc32_of, eeprom_crc32,
    eeprom_sum, "release", result'
coverage="flash 0xC000–0xFFFF, unused bytes 0xFF"
case $dialect in
sqlite)
    cat <<EOF
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $count)
INSERT INTO zelvane_attempts (id, $columns)
SELECT i, '$sequence', strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || (i * 20) || ' seconds'),
    4100 + i % 300, 'bench-' || (i % 4), 'operator', '/srv/line/board.zvp', 'ST7FLITE39F2',
    '0xFCED', 'LPT 1', i, printf('%02X %02X %02X %02X', i >> 24, (i >> 16) % 256, (i >> 8) % 256,
    i % 256), '$coverage', printf('0x%08X', (i * 2654435761) % 4294967296),
    printf('0x%08X', 1234567 + i), '', '', '', '', 'done'
FROM n;
INSERT INTO zelvane_numbers (sequence, value, state, record)
SELECT '$sequence', printf('%020d', id), 'used', id FROM zelvane_attempts WHERE sequence = '$sequence';
COMMIT;
EOF
    ;;
postgresql)
    cat <<EOF
BEGIN;
INSERT INTO zelvane_attempts (id, $columns)
SELECT i, '$sequence',
    to_char(timestamp '2024-01-01' + i * interval '20 seconds', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
    4100 + i % 300, 'bench-' || (i % 4), 'operator', '/srv/line/board.zvp', 'ST7FLITE39F2',
    '0xFCED', 'LPT 1', i::text, upper(regexp_replace(lpad(to_hex(i), 8, '0'), '(..)(?!$)', '\1 ', 'g')),
    '$coverage', '0x' || upper(lpad(to_hex((i * 2654435761) % 4294967296), 8, '0')),
    '0x' || upper(lpad(to_hex(1234567 + i), 8, '0')), '', '', '', '', 'done'
FROM generate_series(1, $count) AS i;
SELECT setval(pg_get_serial_sequence('zelvane_attempts', 'id'), $count);
INSERT INTO zelvane_numbers (sequence, value, state, record)
SELECT '$sequence', lpad(id::text, 20, '0'), 'used', id FROM zelvane_attempts WHERE sequence = '$sequence';
COMMIT;
-- As autovacuum would have by the time a line had made this many boards.
VACUUM ANALYZE zelvane_attempts;
VACUUM ANALYZE zelvane_numbers;
EOF
    ;;
*)
    echo "fill_records: sqlite or postgresql" >&2
    exit 2
    ;;
esac
