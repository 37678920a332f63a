#!/usr/bin/env python3
"""Tool download throughput: a 200 MB body from the loopback HTTPS test server through the
installer's client (download_to_file, hashing and writing every chunk) against `curl -o` of the
same URL in the same run. Prints both rates, their ratio and the client's peak memory growth.
Targets: at least 0.8x curl, less than 16 MiB growth."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from figures import at_least, below

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'test'))
SIZE = 200 * 1000 * 1000
HOST = 'github.com'
URL = f'https://{HOST}/bench/body'


def main() -> int:
    folder = Path(tempfile.mkdtemp(prefix='tw-bench-dl-'))
    server = subprocess.Popen([sys.executable, str(ROOT / 'tests' / 'fixtures' / 'https_server.py'),
                               '--dir', str(folder)], stdout=subprocess.PIPE, text=True, start_new_session=True)
    try:
        port = int(server.stdout.readline())
        (folder / 'routes.json').write_text(f'{{"{HOST} /bench/body": {{"body_size": {SIZE}}}}}')
        env = dict(os.environ, TIDEWARDEN_TEST_HTTPS_CA=str(folder / 'ca.pem'),
                   TIDEWARDEN_TEST_HTTPS_CONNECT=f'{HOST}:443:127.0.0.1:{port}')
        rates = {}
        for rnd in range(2):  # alternate, keep the better of two for each
            out = subprocess.run([str(BUILD / 'bench-download'), URL, str(folder / 'ours')], env=env,
                                 capture_output=True, text=True, check=True).stdout.split()
            bytes_, seconds, growth_kib = int(out[0]), float(out[1]), int(out[2])
            assert bytes_ == SIZE, bytes_
            rates['ours'] = max(rates.get('ours', 0), SIZE / seconds / 1e6)
            growth = growth_kib if rnd == 0 else min(growth, growth_kib)
            start = time.monotonic()
            subprocess.run(['curl', '-sS', '-o', str(folder / 'curl'), '--cacert', str(folder / 'ca.pem'),
                            '--connect-to', f'{HOST}:443:127.0.0.1:{port}', URL], check=True)
            rates['curl'] = max(rates.get('curl', 0), SIZE / (time.monotonic() - start) / 1e6)
        ratio = rates['ours'] / rates['curl']
        at_least('download_to_file rate / curl -o rate', ratio, 0.8,
                 detail=f'{rates["ours"]:.0f} / {rates["curl"]:.0f} MB/s')
        below('download_to_file peak RSS growth', growth / 1024, 16, 'MiB')
        return 0
    finally:
        os.killpg(server.pid, signal.SIGKILL)
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    raise SystemExit(main())
