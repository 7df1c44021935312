#!/usr/bin/env bash
# A machine without libpq: the program does not link it, jobs with the embedded database check
# and upload, and a job naming a shared database is refused with its own code, saying what is
# missing.
set -euo pipefail
shim=$2
source "$(dirname "$0")/../serialised_job.sh"

# Nor SQLite, which only records need.
if ldd ./zelvane | grep -E -q 'libpq|libsqlite3'; then
    fail "zelvane is linked with: $(ldd ./zelvane | grep -E 'libpq|libsqlite3')"
fi

job embedded.zvp Memory=Flash Address=0xE100 Format=BE Size=2 Start=1
job shared.zvp Memory=Flash Address=0xE100 Format=BE Size=2 Start=1 \
    'Database=production'
export PGSERVICEFILE=$work/pg_service.conf
printf '[production]\nhost=/nonexistent\ndbname=production\n' >"$PGSERVICEFILE"

LD_PRELOAD=$shim ./zelvane --check embedded.zvp >"$work/out" 2>"$work/err" ||
    fail "--check of an embedded job: $(cat "$work/err")"
LD_PRELOAD=$shim ./zelvane --upload embedded.zvp >"$work/out" 2>"$work/err" ||
    fail "--upload of an embedded job: $(cat "$work/err")"
[ "$(LD_PRELOAD=$shim ./zelvane --records embedded.zvp | wc -l)" = 2 ] || fail "no record kept"

for command in --check --upload --records; do
    code=0
    LD_PRELOAD=$shim ./zelvane "$command" shared.zvp >"$work/out" 2>"$work/err" || code=$?
    [ "$code" = 76 ] || fail "$command of a shared job ended with $code: $(cat "$work/err")"
    grep -q "libpq.so.5" "$work/err" || fail "$command did not name libpq: $(cat "$work/err")"
done
echo "records without libpq: ok"
