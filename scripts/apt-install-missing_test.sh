#!/usr/bin/env bash
# Tests apt-install-missing.sh, the set-up step of scripts/demo.sh and
# scripts/test.sh, without installing anything: it runs with a PATH that
# holds only bash, env and stand-ins for dpkg-query, apt-get, sudo and id,
# which play the installed packages, root or not, sudo present, absent or
# refusing, and apt-get failing; apt-get's stand-in records its calls.
set -uo pipefail
script=$(cd "$(dirname "$0")" && pwd)/apt-install-missing.sh
root=$(mktemp -d "${TMPDIR:-/tmp}/apt-install-missing-test.XXXXXX")
trap 'rm -rf "$root"' EXIT

tools=$root/tools
mkdir -p "$tools"
ln -s "$(command -v bash)" "$tools/bash"
ln -s "$(command -v env)" "$tools/env"

# The stand-ins read the case's state from $state, their own folder's sibling.
stand_in() {
  printf '#!%s\nstate=${0%%/bin/*}/state\n%s\n' "$(command -v bash)" "$2" > "$1"
  chmod +x "$1"
}

failures=0
fail() {
  echo "FAIL: $name: $*"
  failures=$((failures + 1))
}

# One case a row: name | installed | uid | sudo (ok, refuses, none) |
# apt-get update's and install's exit codes | packages asked for |
# exit code expected | apt-get calls expected (';' between them) |
# stdout and stderr expected, exactly.
install='apt-get install -y -q --no-install-recommends'
cases=(
  "all installed|a b c|1000|none|0|0|a b c|0|||"
  "missing, as root|a|0|none|0|0|a b c|0|apt-get update -qq;$install b c|apt-install-missing: installing b c|"
  "missing, through sudo|a|1000|ok|0|0|a b c|0|sudo apt-get update -qq;sudo $install b c|apt-install-missing: installing b c through sudo|"
  "missing, not root, no sudo|c|1000|none|0|0|a b c|1||\
|apt-install-missing: a b not installed; installing needs root and there is no sudo here; as root run: apt-get install a b"
  "missing, sudo refuses|a b|1000|refuses|0|0|a b c|1||apt-install-missing: installing c through sudo\
|sudo: a password is required
apt-install-missing: apt-get update failed; trying the install anyway
sudo: a password is required
apt-install-missing: could not install c (see above); as root run: apt-get install c"
  "missing, no such package|a|0|none|0|100|a no-such-package|1|apt-get update -qq;$install no-such-package\
|apt-install-missing: installing no-such-package\
|apt-install-missing: could not install no-such-package (see above); as root run: apt-get install no-such-package"
  "missing, update fails but install works|a|0|none|100|0|a b|0|apt-get update -qq;$install b\
|apt-install-missing: installing b|apt-install-missing: apt-get update failed; trying the install anyway"
  "no dpkg-query or apt-get|-|1000|none|0|0|a b|0||\
|apt-install-missing: no dpkg-query and apt-get here, so not checking for a b; install their equivalents if the build finds something missing"
)

for row in "${cases[@]}"; do
  IFS='|' read -r -d '' name installed uid sudo update_status install_status packages \
    want_exit want_calls want_stdout want_stderr <<<"$row"
  want_stderr=${want_stderr%$'\n'}  # read -d '' keeps the here-string's line end
  case_dir=$root/case
  rm -rf "$case_dir"
  mkdir -p "$case_dir/bin" "$case_dir/state"
  state=$case_dir/state
  : > "$state/calls"
  echo "$uid" > "$state/uid"
  echo "$update_status" > "$state/update-status"
  echo "$install_status" > "$state/install-status"
  printf '%s\n' $installed > "$state/installed"

  if [ "$installed" != - ]; then
    # dpkg-query -W -f='${Status}' PACKAGE, as dpkg-query answers it.
    stand_in "$case_dir/bin/dpkg-query" '
package=${!#}
while read -r line; do
  [ "$line" = "$package" ] && { printf "install ok installed"; exit 0; }
done < "$state/installed"
echo "dpkg-query: no packages found matching $package" >&2
exit 1'
    stand_in "$case_dir/bin/apt-get" '
[ "${DEBIAN_FRONTEND:-}" = noninteractive ] || echo "apt-get without DEBIAN_FRONTEND=noninteractive" >&2
echo "${AS_SUDO:+sudo }apt-get $*" >> "$state/calls"
exit $(< "$state/$1-status")'
  fi
  stand_in "$case_dir/bin/id" '[ "$1" = -u ] && echo $(< "$state/uid")'
  case $sudo in
    ok) stand_in "$case_dir/bin/sudo" 'AS_SUDO=1 exec "$@"' ;;
    refuses) stand_in "$case_dir/bin/sudo" 'echo "sudo: a password is required" >&2; exit 1' ;;
  esac

  PATH=$case_dir/bin:$tools "$script" $packages >"$state/stdout" 2>"$state/stderr" </dev/null
  got_exit=$?

  [ "$got_exit" = "$want_exit" ] || fail "exit code $got_exit, expected $want_exit"
  got_calls=$(< "$state/calls")
  [ "$got_calls" = "${want_calls//;/$'\n'}" ] || fail "apt-get calls:"$'\n'"$got_calls"$'\n'"expected:"$'\n'"${want_calls//;/$'\n'}"
  got_stdout=$(< "$state/stdout")
  [ "$got_stdout" = "$want_stdout" ] || fail "stdout:"$'\n'"$got_stdout"$'\n'"expected:"$'\n'"$want_stdout"
  got_stderr=$(< "$state/stderr")
  [ "$got_stderr" = "$want_stderr" ] || fail "stderr:"$'\n'"$got_stderr"$'\n'"expected:"$'\n'"$want_stderr"
done

[ "$failures" -eq 0 ] && echo "apt-install-missing_test: ${#cases[@]} cases passed"
[ "$failures" -eq 0 ]
