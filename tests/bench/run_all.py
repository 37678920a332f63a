#!/usr/bin/env python3
"""Runs every benchmark (the web page ones under a private display and D-Bus session), prints
their output as it comes, then one table of every figure against its target. Prints figures;
it is not a test: the exit status says only whether every benchmark ran."""
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(HERE))
from figures import LINE  # noqa: E402

BENCHES = ['startup.py', 'bridge.py', 'tray.py', 'bundle_size.py', 'bench-sidecar', 'bench-portfolio', 'download.py',
           'data_layer.py', 'portfolio_view.py', 'reviews.py', 'memory.py']
ON_DISPLAY = {'startup.py', 'bridge.py', 'tray.py', 'data_layer.py', 'portfolio_view.py', 'reviews.py', 'memory.py'}
# Benchmarks that print a table of their own and no figure against a target.
NO_FIGURES = {'memory.py'}


def main() -> int:
    only = set(sys.argv[1:])
    status = 0
    rows: list[tuple[str, str, str, str, str]] = []
    for bench in BENCHES:
        if only and bench not in only:
            continue
        print(f'== {bench}', flush=True)
        cmd = ([str(ROOT / 'build' / 'test' / bench)] if bench.startswith('bench-')
               else [sys.executable, str(HERE / bench)])
        if bench in ON_DISPLAY:
            cmd = ['xvfb-run', '-a', '-s', '-screen 0 1400x900x24', 'dbus-run-session', '--', *cmd]
        try:
            proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
        except OSError as e:
            print(f'  did not start: {e}')
            rows.append((bench, '(did not start)', '', '', 'not met'))
            status = 1
            continue
        seen = False
        for line in proc.stdout:
            print(line, end='', flush=True)
            m = LINE.match(line.rstrip('\n'))
            if m:
                seen = True
                rows.append((bench, m['label'], m['figure'], m['target'], m['verdict']))
        if proc.wait() != 0:
            status = 1
            rows.append((bench, f'(ended with status {proc.returncode})', '', '', 'not met'))
        elif not seen and bench not in NO_FIGURES:
            rows.append((bench, '(printed no figure)', '', '', 'not met'))
    print('\n== every figure against its target')
    width = max((len(r[1]) for r in rows), default=10)
    for bench, label, value, target, verdict in rows:
        print(f'  {bench:18} {label:<{width}}  {value:>30}  {target:<18}  {verdict}')
    return status


if __name__ == '__main__':
    raise SystemExit(main())
