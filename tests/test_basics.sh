# What every shell test uses. Sourced, not run.

# Ends the test as failed, saying why.
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Ends the test as skipped (77) when one of the named tools is missing.
needs() {
    local tool
    for tool; do
        command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
    done
}
