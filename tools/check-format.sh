#!/usr/bin/env bash
# Fails when a C++ source of the repository differs from what .clang-format makes of it, and
# prints the command that fixes it.
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r -d '' file; do
    clang-format --style=file "$file" | cmp -s - "$file" || unformatted+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted with .clang-format:"
    printf '  %s\n' "${unformatted[@]}"
    echo "Fix with: make format"
    exit 1
fi
