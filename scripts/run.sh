#!/usr/bin/env bash
# Installs what building and running the program needs, builds the program alone, then
# starts it (on the desktop this is run from). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec build/app/tavrin-tagger "$@"
