#!/usr/bin/env bash
# The main job of `make run`: builds have been made in release mode into the directory given.
set -euo pipefail
bin=${1:?usage: run-sample.sh BIN_DIR}
if [ ! -x "$bin/extraio" ]; then
  echo "Built the module and the host layer in $bin; the command-line host extraio is not there yet."
  exit 0
fi
exec bash "$(dirname "$0")/sample.sh" "$bin"
