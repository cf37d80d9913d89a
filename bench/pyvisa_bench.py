"""PyVISA with pyvisa-py doing the exchanges of socket_bench against t530-sim.

usage: pyvisa_bench.py PORT            -- prints one JSON object: name -> {"p50_us", "p99_us"}.
       pyvisa_bench.py --vxi11 RESOURCE  -- the same for a VXI-11 resource (the gateway's portmapper
                                            tells pyvisa-py its port)
"""
import json
import sys
import time

import pyvisa


def percentiles(exchange, iterations):
    micros = []
    for _ in range(iterations):
        start = time.perf_counter()
        exchange()
        micros.append((time.perf_counter() - start) * 1e6)
    micros.sort()
    return {"p50_us": micros[len(micros) // 2], "p99_us": micros[min(len(micros) - 1, len(micros) * 99 // 100)]}


def main():
    if sys.argv[1] == "--vxi11":
        resource = sys.argv[2]
    else:
        resource = f"TCPIP0::127.0.0.1::{sys.argv[1]}::SOCKET"
    options = {"read_termination": "\n", "write_termination": "\n", "timeout": 5000}
    manager = pyvisa.ResourceManager("@py")
    session = manager.open_resource(resource, **options)

    def pattern():
        rm = pyvisa.ResourceManager("@py")
        instrument = rm.open_resource(resource, **options)
        instrument.query("*idn?")
        instrument.query("syst:err?")
        instrument.write("*cls")
        instrument.close()
        rm.close()

    def write_then_query():
        session.write("*cls")
        session.query("syst:err?")

    results = {
        "QueryOnOpenSession": percentiles(lambda: session.query("*idn?"), 2000),
        "WriteThenQuery": percentiles(write_then_query, 2000),
    }
    session.close()
    # PyVISA shares one resource manager per backend: closing one closes every session, so the
    # pattern runs last.
    results["QueryPattern"] = percentiles(pattern, 300)
    print(json.dumps(results))


if __name__ == "__main__":
    main()
