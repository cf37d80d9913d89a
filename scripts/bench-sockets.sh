#!/usr/bin/env bash
# Latency of our socket backend, of PyVISA with pyvisa-py and of a bare socket against t530-sim
# over loopback, in one run; prints p50/p99 and the ratios; then our Prologix backend against
# t530-sim behind an emulated adapter, and our linux-gpib backend on t530-sim's stand-in library.
# Usage: bench-sockets.sh BUILD_DIR
set -euo pipefail
build="${1:-build}"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'kill "${server:-0}" "${adapter:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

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

T530_SIM_PORT="$port" T530_SIM_PROLOGIX_PORT="$adapter_port" \
  T530_GPIB_STANDIN="$(find "$build" -name 'libt530-sim-gpib.so' | head -1)" \
  LINKWRIGHT_GPIB_STANDIN_BENCH="$work/bench.ini" \
  "$build/bin/socket_bench" --benchmark_format=json > "$work/ours.json"
# Debian's own interpreter, where its python3-pyvisa packages are, whatever python3 PATH finds.
/usr/bin/python3 "$here/bench/pyvisa_bench.py" "$port" > "$work/pyvisa.json"

/usr/bin/python3 - "$work/ours.json" "$work/pyvisa.json" <<'PY'
import json, sys
ours = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
pyvisa = json.load(open(sys.argv[2]))
print(f"{'exchange':22} {'ours p50/p99 us':>18} {'bare p50/p99 us':>18} {'PyVISA p50/p99 us':>20} {'ours/bare':>10} {'ours/PyVISA':>12}")
for name in ("QueryOnOpenSession", "QueryPattern", "WriteThenQuery"):
    o, b, p = ours["Ours" + name], ours["Bare" + name], pyvisa[name]
    print(f"{name:22} {o['p50_us']:8.1f}/{o['p99_us']:<9.1f} {b['p50_us']:8.1f}/{b['p99_us']:<9.1f} "
          f"{p['p50_us']:9.1f}/{p['p99_us']:<10.1f} {o['p50_us'] / b['p50_us']:10.2f} {o['p50_us'] / p['p50_us']:12.2f}")
print()
print(f"{'backend, exchange':36} {'p50/p99 us':>18} {'/ sockets p50':>14}")
for backend in ("Prologix", "LinuxGpib"):
    for name in ("QueryOnOpenSession", "QueryPattern"):
        o, s = ours[backend + name], ours["Ours" + name]
        print(f"{backend + ', ' + name:36} {o['p50_us']:8.1f}/{o['p99_us']:<9.1f} {o['p50_us'] / s['p50_us']:14.2f}")
PY
