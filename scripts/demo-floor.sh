#!/usr/bin/env bash
# The quick start's demonstration of the test floor: builds the utility,
# the simulated board, the station and the floor's server in build/, starts
# `ktr620floor serve` on a SQLite file in build/demo/ (listening on
# 127.0.0.1:8620), and runs the demo's run through `ktr620station`, which
# keeps it in build/demo/runs/ and delivers it to the server.  The server
# goes on running after the demo, so that the run can be looked at:
#
#     curl http://127.0.0.1:8620/api/runs
#
# and is stopped by the next demo or by `kill <pid>` (the demo prints it).
# Extra arguments go to the utility, as with scripts/demo.sh.  The
# station's token is made afresh for each demo (random, in build/demo/).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
listen=127.0.0.1:8620
work=$repo/build/demo

"$repo/scripts/install-deps.sh"
echo "demo-floor: building the utility, the simulated board, ktr620station and ktr620floor in $repo/build"
source "$repo/scripts/compiler-cache.sh"
cmake -S "$repo" -B "$repo/build" --log-level=NOTICE "${compiler_cache[@]}"
cmake --build "$repo/build" -j "$(nproc)" --target ktr620test kxl ktr620station ktr620floor

# The last demo's server, if it still runs, gives up its port and folder.
if [ -s "$work/floor.pid" ] && kill "$(cat "$work/floor.pid")" 2> /dev/null; then
  echo "demo-floor: stopped the last demo's server (process $(cat "$work/floor.pid"))"
  sleep 1
fi
rm -rf "$work"
mkdir -p "$work/runs"
cp -r "$repo/dsp_app" "$work/dsp_app"
for board in 1 2 3 4 5 6 7 8; do cp "$repo/docs/check1.cfg" "$work/check$board.cfg"; done

token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
printf '[stations]\ndemo = "%s"\n' "$token" > "$work/tokens.toml"
printf '%s\n' "$token" > "$work/ktr620station.token"
chmod 600 "$work/tokens.toml" "$work/ktr620station.token"
cat > "$work/ktr620station.toml" << EOF
archive = "runs"
station = "demo"
server = "http://$listen"
token_file = "ktr620station.token"
EOF

echo "demo-floor: starting ktr620floor serve on $work/floor.db (its messages: $work/floor.log)"
"$repo/build/ktr620floor" serve --db "$work/floor.db" --listen "$listen" --tokens "$work/tokens.toml" \
  > "$work/floor.log" 2>&1 &
server=$!
echo "$server" > "$work/floor.pid"
for _ in $(seq 100); do
  if ! kill -0 "$server" 2> /dev/null; then
    echo "demo-floor: the server did not start (is port ${listen##*:} taken?); its messages:" >&2
    cat "$work/floor.log" >&2
    exit 1
  fi
  grep -q . "$work/floor.log" && break
  sleep 0.1
done

cd "$work"
echo
echo "demo-floor: running build/ktr620station --config $work/ktr620station.toml${*:+ $*} in $work"
status=0
if [ -t 0 ]; then
  echo "demo-floor: the link ports test asks three times for a cable between two link ports: press any key"
  "$repo/build/ktr620station" --config "$work/ktr620station.toml" "$@" || status=$?
else
  echo "demo-floor: standard input is not a terminal: every key the run asks for is answered"
  "$repo/build/ktr620station" --config "$work/ktr620station.toml" "$@" < <(yes) || status=$?
fi
echo
echo "demo-floor: exit code $status; the run kept in: $(find "$work/runs" -mindepth 2 -maxdepth 2 -type d | head -n 1)"
echo "demo-floor: the floor's server holds (curl http://$listen/api/runs):"
if command -v curl > /dev/null; then
  curl -s "http://$listen/api/runs"
  echo
else
  echo "demo-floor: (curl is not installed: apt-get install curl to ask the server yourself)"
fi
echo "demo-floor: the server goes on running (process $server); stop it with: kill $server"
exit "$status"
