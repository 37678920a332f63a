#!/usr/bin/env python3
"""Runs the end-to-end test files side by side, each under its own X server and D-Bus session.

A file's tests share one display and one bus, as they did when the suite ran in one piece; files
never share either, so they cannot see each other's windows, tray items or notifications. Each
X server picks a free display itself (`-displayfd`), which leaves no race between files starting
at the same moment or with other programs' servers on the machine.

Usage: run_all.py [-j N] [file-or-module ...]   (default: every test_*.py, N = number of cores)
"""
from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCREEN = '1400x900x24'
NOISE = ('dbus-daemon[', 'SpiRegistry daemon')


def start_x_server() -> tuple[subprocess.Popen, str]:
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ['Xvfb', '-displayfd', str(write_end), '-screen', '0', SCREEN, '-nolisten', 'tcp'],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as answer:
        number = answer.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError('Xvfb did not start')
    return server, f':{number}'


def run_file(module: str) -> tuple[str, int, str, float]:
    began = time.monotonic()
    server, display = start_x_server()
    try:
        env = {**os.environ, 'DISPLAY': display}
        env.pop('XAUTHORITY', None)
        with tempfile.TemporaryFile(mode='w+') as log:
            code = subprocess.call(
                ['dbus-run-session', '--', sys.executable, '-m', 'unittest', '-v', module],
                cwd=HERE, env=env, stdout=log, stderr=subprocess.STDOUT)
            log.seek(0)
            text = ''.join(line for line in log if not line.startswith(NOISE))
    finally:
        server.terminate()
        server.wait()
    return module, code, text, time.monotonic() - began


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument('-j', type=int, default=os.cpu_count() or 2)
    parser.add_argument('files', nargs='*')
    options = parser.parse_args()

    paths = [HERE / f for f in options.files] if options.files else sorted(HERE.glob('test_*.py'))
    # Longest files first, so the last one to start is a short one.
    paths.sort(key=lambda p: p.stat().st_size if p.exists() else 0, reverse=True)
    modules = [p.stem for p in paths]

    failed: list[str] = []
    lock = threading.Lock()

    def one(module: str) -> None:
        name, code, text, seconds = run_file(module)
        with lock:
            print(f'--- {name} ({seconds:.0f} s): {"ok" if code == 0 else "FAILED"}', flush=True)
            print(text, end='' if text.endswith('\n') else '\n', flush=True)
            if code != 0:
                failed.append(name)

    with ThreadPoolExecutor(max_workers=max(1, options.j)) as pool:
        for future in [pool.submit(one, m) for m in modules]:
            future.result()

    if failed:
        print(f'End-to-end files failed: {" ".join(sorted(failed))}')
        return 1
    print(f'All {len(modules)} end-to-end files passed.')
    return 0


if __name__ == '__main__':
    sys.exit(main())
