#!/usr/bin/env bash
# Sets up and builds, then starts the program (on the desktop this is run from).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -x build/app/tavrin-tagger ]; then
  exec build/app/tavrin-tagger "$@"
fi
echo "The tag module is built (build/mdlID3/libmdlID3.a); the window is not part of this build yet."
