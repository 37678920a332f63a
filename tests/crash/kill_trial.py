#!/usr/bin/env python3
"""Sudden death during saves: runs the program's save paths (the set-up step's load with
its migration save, then `settings_set` and `studio_save` bodies in turn) in
build/test/crash-save-driver, kills it with SIGKILL at a random moment, then loads
state.json as the program does at start and counts what went wrong:

  torn   state.json is not valid JSON or not a workspace (the load reported anything)
  lost   state.json is missing, or older than the last save whose answer reached us
  stray  temporary files of a save are left beside state.json after that load

Prints "N trials, T torn, L lost, S stray" and exits 1 unless all three are 0.
Every tenth trial starts from a format-1 file, so the kill can land in the migration save.
"""
from __future__ import annotations

import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FORMAT_1 = '{"version": 1}\n'


def hhmm(step: int) -> str:
    return f'{(step % 1440) // 60:02d}:{step % 60:02d}'


def expected_after(step: int, start: dict) -> tuple[str, str | None]:
    """(quiet-hours start, studio name) after `step` answered saves of one run, from `start`
    (before step 1 the run has made the studio "trial" when there was none)."""
    last_settings = step if step % 2 else step - 1
    last_studio = step if step % 2 == 0 else step - 1
    from_ = hhmm(last_settings) if last_settings >= 1 else start['from']
    studio = f'trial {last_studio}' if last_studio >= 2 else (start['studio'] or 'trial')
    return from_, studio


def check(driver: Path, data: Path) -> dict:
    out = subprocess.run([str(driver), 'check', str(data)], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise SystemExit(f'check failed: {out.stderr}')
    return json.loads(out.stdout)


def studio_of(found: dict) -> str | None:
    names = [n for n in found['studios'] if n.startswith('trial')]
    return names[0] if names else None


def stray_files(data: Path) -> list[str]:
    """Files of an unfinished save: anything named after state.json but the file itself and
    the copies a migration keeps."""
    stray = []
    for entry in os.listdir(data):
        if entry == 'state.json' or (entry.startswith('state.json.v') and entry.endswith('.bak')):
            continue
        if entry.startswith('state.json') or entry.endswith('.tmp'):
            stray.append(entry)
    return stray


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--trials', type=int, default=500)
    parser.add_argument('--seed', type=int, default=None)
    parser.add_argument('--build', default=os.environ.get('TIDEWARDEN_BUILD', str(ROOT / 'build' / 'test')))
    parser.add_argument('--max-delay-ms', type=float, default=40.0,
                        help='kills land uniformly between the start and this long after it is ready')
    args = parser.parse_args()
    driver = Path(args.build) / 'crash-save-driver'
    if not driver.exists():
        print(f'{driver} is missing: build the test build first (make build-test)', file=sys.stderr)
        return 2
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    folder = Path(tempfile.mkdtemp(prefix='tw-kill-'))
    data = folder / 'data'
    torn = lost = stray = 0
    acks_total = 0
    found = None
    try:
        for trial in range(args.trials):
            if trial % 10 == 0:
                shutil.rmtree(data, ignore_errors=True)
                data.mkdir(parents=True)
                (data / 'state.json').write_text(FORMAT_1)
                found = None
            start = {'from': found['from'] if found else '23:00', 'studio': studio_of(found) if found else None}

            proc = subprocess.Popen([str(driver), 'run', str(data)], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            acks = []
            ready = threading.Event()

            def read(p=proc, acks=acks, ready=ready):
                for line in p.stdout:
                    if line.startswith('ack '):
                        acks.append(int(line.split()[1]))
                    elif line.startswith('ready'):
                        ready.set()
                ready.set()

            reader = threading.Thread(target=read)
            reader.start()
            # Half of the kills wait for the set-up step to end; the others may land in it.
            if rng.random() < 0.5:
                ready.wait(60)
            time.sleep(rng.uniform(0, args.max_delay_ms) / 1000)
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            reader.join()
            err = proc.stderr.read()
            proc.stderr.close()
            if proc.returncode != -signal.SIGKILL:
                print(f'trial {trial}: the driver ended by itself ({proc.returncode}): {err}', file=sys.stderr)
                return 2
            acked = acks[-1] if acks else 0
            acks_total += len(acks)

            found = check(driver, data)
            if found['messages']:
                torn += 1
                print(f'trial {trial}: torn: {found["messages"]}', file=sys.stderr)
            allowed = [expected_after(acked, start), expected_after(acked + 1, start)]
            if acked == 0:
                allowed.append((start['from'], start['studio']))  # killed before the studio was made
            if not found['exists'] or (found['from'], studio_of(found)) not in allowed:
                lost += 1
                print(f'trial {trial}: lost: after ack {acked} found {found}', file=sys.stderr)
            left = stray_files(data)
            if left:
                stray += 1
                print(f'trial {trial}: stray: {left}', file=sys.stderr)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f'{args.trials} trials, {torn} torn, {lost} lost, {stray} stray')
    print(f'(seed {seed}; {acks_total} answered saves in all)', file=sys.stderr)
    return 0 if torn == lost == stray == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
