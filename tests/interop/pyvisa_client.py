"""Asks a t530-sim instrument the given queries through PyVISA with the pyvisa-py backend.

usage: pyvisa_client.py RESOURCE QUERY...
Prints one line per query: the query, a tab, the reply without its line feed. "!clear" is a
device clear (printed with "done"), "!stb" a status byte read (printed with its value),
"!chunk=N" reads the next replies N bytes a call (printed with "done"), "!lock" an exclusive lock
and its release, "!trigger" a trigger (both printed with "done" or the VISA error's name). Exits 3
with a message when PyVISA or pyvisa-py is not installed.
"""
import sys

try:
    import pyvisa
except ImportError as missing:
    print(f"PyVISA is not installed for {sys.executable}: {missing}", file=sys.stderr)
    sys.exit(3)


def main():
    resource, queries = sys.argv[1], sys.argv[2:]
    try:
        manager = pyvisa.ResourceManager("@py")
    except (ValueError, OSError) as missing:
        print(f"pyvisa-py is not installed for {sys.executable}: {missing}", file=sys.stderr)
        sys.exit(3)
    instrument = manager.open_resource(resource, read_termination="\n", write_termination="\n", timeout=5000)
    for query in queries:
        if query == "!clear":
            instrument.clear()
            print(f"{query}\tdone")
        elif query == "!stb":
            print(f"{query}\t{instrument.read_stb()}")
        elif query.startswith("!chunk="):
            instrument.chunk_size = int(query.split("=", 1)[1])
            print(f"{query}\tdone")
        elif query in ("!lock", "!trigger"):
            try:
                if query == "!lock":
                    instrument.lock_excl(1000)
                    instrument.unlock()
                else:
                    instrument.assert_trigger()
                print(f"{query}\tdone")
            except pyvisa.errors.VisaIOError as error:
                print(f"{query}\t{error.abbreviation}")
        else:
            print(f"{query}\t{instrument.query(query)}")
    instrument.close()
    manager.close()


if __name__ == "__main__":
    main()
