#!/usr/bin/env python3
"""Tool download throughput: a 200 MB body from the loopback HTTPS test server through the
installer's client (download_to_file, hashing and writing every chunk) against `curl -o` of the
same URL in the same run. Prints both rates, their ratio and the client's peak memory growth.
Targets: at least 0.8x curl, less than 16 MiB growth.

Fair by construction: the same server, body, TLS set-up and output folder for both; the two
alternate, ROUNDS times each, and the figure is the ratio of the medians. Both are timed the
same way, from the start of the request (connect and TLS handshake included) to the body's last
byte, each by itself: curl through its own time_total, ours inside bench-download, so neither
pays for starting a process. Before every run the previous output is removed and the page
cache's dirty pages written out, so no run pays for the one before it."""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

from figures import at_least, below

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get('TIDEWARDEN_BUILD', ROOT / 'build' / 'test'))
SIZE = 200 * 1000 * 1000
ROUNDS = 5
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

        def fresh(name: str) -> Path:
            target = folder / name
            target.unlink(missing_ok=True)
            os.sync()
            return target

        rates: dict[str, list[float]] = {'ours': [], 'curl': []}
        growths = []
        for _ in range(ROUNDS):
            out = subprocess.run([str(BUILD / 'bench-download'), URL, str(fresh('ours'))], env=env,
                                 capture_output=True, text=True, check=True).stdout.split()
            bytes_, seconds, growth_kib = int(out[0]), float(out[1]), int(out[2])
            assert bytes_ == SIZE, bytes_
            rates['ours'].append(SIZE / seconds / 1e6)
            growths.append(growth_kib)
            out = subprocess.run(['curl', '-sS', '-o', str(fresh('curl')), '-w', '%{size_download} %{time_total}',
                                  '--cacert', str(folder / 'ca.pem'),
                                  '--connect-to', f'{HOST}:443:127.0.0.1:{port}', URL],
                                 capture_output=True, text=True, check=True).stdout.split()
            assert int(out[0]) == SIZE, out[0]
            rates['curl'].append(SIZE / float(out[1]) / 1e6)
        ours, curl = statistics.median(rates['ours']), statistics.median(rates['curl'])
        spread = lambda r: f'{min(r):.0f}-{max(r):.0f}'
        at_least(f'download_to_file rate / curl -o rate, median of {ROUNDS}', ours / curl, 0.8,
                 detail=f'{ours:.0f} / {curl:.0f} MB/s')
        print(f'    runs in MB/s: ours {spread(rates["ours"])}, curl {spread(rates["curl"])}', flush=True)
        below('download_to_file peak RSS growth', max(growths) / 1024, 16, 'MiB')
        return 0
    finally:
        os.killpg(server.pid, signal.SIGKILL)
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    raise SystemExit(main())
