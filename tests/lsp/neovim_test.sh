#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs neovim_test.lua on a copy of the test project (the test edits it).
# Usage: neovim_test.sh NVIM KOBLE PROJECT
set -eu
nvim=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$3" "$work/project"
KOBLE=$2 PROJECT=$work/project HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work \
    "$nvim" --headless -u NONE -i NONE -n -c "luafile $here/neovim_test.lua" 2>&1
