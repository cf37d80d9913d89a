#!/usr/bin/env bash
# Latency of our socket backend, of PyVISA with pyvisa-py and of a bare socket against t530-sim
# over loopback, in one run; prints p50/p99 and the ratios; then our Prologix backend against
# t530-sim behind an emulated adapter, and our linux-gpib backend on t530-sim's stand-in library.
# Usage: bench-sockets.sh BUILD_DIR
set -euo pipefail
build="${1:-build}"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'kill "${server:-0}" "${adapter:-0}" "${gateway:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

# Instrument time a ten-thousandth of real: the figures are the clients' and the transport's.
cat > "$work/bench.ini" <<INI
[Bench]
TimeScale = 0.0001
TranscriptLimit = 100
[GPIB0::14::INSTR]
Type = T530
Identity = Vantor Instruments,T5300A,US44010123,A.10.60
TestApplication = K3101A, A.10.60, GSM Mobile Test
INI
"$build/bin/t530-sim" --bench "$work/bench.ini" --port 0 > "$work/server.txt" &
server=$!
for _ in $(seq 100); do grep -q '^ready' "$work/server.txt" 2>/dev/null && break; sleep 0.05; done
port="$(awk '/GPIB0::14::INSTR/ { split($2, a, ":"); print a[2] }' "$work/server.txt")"
"$build/bin/t530-sim" --bench "$work/bench.ini" --prologix 0 > "$work/adapter.txt" &
adapter=$!
for _ in $(seq 100); do grep -q '^ready' "$work/adapter.txt" 2>/dev/null && break; sleep 0.05; done
adapter_port="$(awk '/^prologix/ { split($2, a, ":"); print a[2] }' "$work/adapter.txt")"

# The VXI-11 gateway answers pyvisa-py's portmapper query itself where it may take port 111;
# elsewhere it runs without, and PyVISA's VXI-11 row is left out.
start_gateway() {
  "$build/bin/t530-sim" --bench "$work/bench.ini" --vxi11 0 "$@" > "$work/gateway.txt" 2>&1 &
  gateway=$!
  for _ in $(seq 100); do grep -q '^ready' "$work/gateway.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q '^ready' "$work/gateway.txt"
}
mapped=yes
start_gateway --portmapper yes || { mapped=; start_gateway; }
gateway_port="$(awk '/^vxi11/ { split($2, a, ":"); print a[2] }' "$work/gateway.txt")"

T530_SIM_PORT="$port" T530_SIM_PROLOGIX_PORT="$adapter_port" T530_SIM_VXI11_PORT="$gateway_port" \
  T530_GPIB_STANDIN="$(find "$build" -name 'libt530-sim-gpib.so' | head -1)" \
  LINKWRIGHT_GPIB_STANDIN_BENCH="$work/bench.ini" \
  "$build/bin/socket_bench" --benchmark_format=json > "$work/ours.json"
# Debian's own interpreter, where its python3-pyvisa packages are, whatever python3 PATH finds.
/usr/bin/python3 "$here/bench/pyvisa_bench.py" "$port" > "$work/pyvisa.json"
if [ -n "$mapped" ]; then
  /usr/bin/python3 "$here/bench/pyvisa_bench.py" --vxi11 "TCPIP0::127.0.0.1::gpib0,14::INSTR" > "$work/pyvisa-vxi11.json"
else
  echo '{}' > "$work/pyvisa-vxi11.json"
fi

/usr/bin/python3 - "$work/ours.json" "$work/pyvisa.json" "$work/pyvisa-vxi11.json" <<'PY'
import json, sys
ours = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
pyvisa = json.load(open(sys.argv[2]))
pyvisa_vxi11 = json.load(open(sys.argv[3]))
print(f"{'exchange':22} {'ours p50/p99 us':>18} {'bare p50/p99 us':>18} {'PyVISA p50/p99 us':>20} {'ours/bare':>10} {'ours/PyVISA':>12}")
for name in ("QueryOnOpenSession", "QueryPattern", "WriteThenQuery"):
    o, b, p = ours["Ours" + name], ours["Bare" + name], pyvisa[name]
    print(f"{name:22} {o['p50_us']:8.1f}/{o['p99_us']:<9.1f} {b['p50_us']:8.1f}/{b['p99_us']:<9.1f} "
          f"{p['p50_us']:9.1f}/{p['p99_us']:<10.1f} {o['p50_us'] / b['p50_us']:10.2f} {o['p50_us'] / p['p50_us']:12.2f}")
print()
print(f"{'backend, exchange':36} {'p50/p99 us':>18} {'/ sockets p50':>14}")
for backend in ("Prologix", "Vxi11", "LinuxGpib"):
    for name in ("QueryOnOpenSession", "QueryPattern"):
        if backend + name not in ours or "error_message" in ours[backend + name]:
            continue
        o, s = ours[backend + name], ours["Ours" + name]
        print(f"{backend + ', ' + name:36} {o['p50_us']:8.1f}/{o['p99_us']:<9.1f} {o['p50_us'] / s['p50_us']:14.2f}")
if pyvisa_vxi11:
    print()
    print(f"{'VXI-11 exchange':22} {'ours p50/p99 us':>18} {'PyVISA p50/p99 us':>20} {'ours/PyVISA':>12}")
    for name in ("QueryOnOpenSession", "QueryPattern"):
        o, p = ours["Vxi11" + name], pyvisa_vxi11[name]
        print(f"{name:22} {o['p50_us']:8.1f}/{o['p99_us']:<9.1f} {p['p50_us']:9.1f}/{p['p99_us']:<10.1f} "
              f"{o['p50_us'] / p['p50_us']:12.2f}")
PY
