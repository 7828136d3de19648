#!/usr/bin/env bash
# Installs Debian's Clang 16 for the Clang leg (scripts/test-clang.sh), if
# missing.  Clang 14, Debian 12's default clang, crashes on the message
# literals (a "..."_w literal inside a braced list of std::string).
set -euo pipefail
exec "$(dirname "$0")/apt-install-missing.sh" clang-16
