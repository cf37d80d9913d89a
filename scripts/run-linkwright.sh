#!/usr/bin/env bash
# Starts Linkwright. With a display it opens there; without one it opens on a virtual display
# that only this machine can reach: Xvfb with a VNC server bound to the loopback address and
# guarded by a fresh password.
set -euo pipefail
program=${1:?usage: run-linkwright.sh PATH/TO/Linkwright}

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$program"
fi

display_number=77
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
  display_number=$((display_number + 1))
done
display=":$display_number"
vnc_port=$((5900 + display_number))
state=$(mktemp -d)
chmod 700 "$state"

cleanup() {
  [ -n "${vnc_pid:-}" ] && kill "$vnc_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$state"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.1; done

password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 8)
x11vnc -storepasswd "$password" "$state/passwd" >/dev/null 2>&1
x11vnc -display "$display" -localhost -rfbport "$vnc_port" -rfbauth "$state/passwd" \
  -forever -shared -quiet -bg -o "$state/x11vnc.log" >/dev/null 2>&1
vnc_pid=$(pgrep -n -f "x11vnc -display $display" || true)

cat <<MSG
No display here, so Linkwright runs on the virtual display $display.
To look at it, from your own computer:
  ssh -L $vnc_port:localhost:$vnc_port <this machine>
  then point a VNC viewer at localhost:$vnc_port and use the password $password
The VNC server listens on 127.0.0.1 only. Close Linkwright (Quit) to stop.
MSG

DISPLAY="$display" "$program"
