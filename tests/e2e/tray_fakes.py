"""Helpers for the tray tests: a fake status-notifier watcher and a fake notification server
on the test's own session bus."""
from __future__ import annotations

import json
import subprocess
import time
from pathlib import Path

from harness import ROOT, WAIT_LIMIT, json_lines

FAKES = ROOT / 'tests' / 'e2e' / 'fakes'
SYSTEM_PYTHON = '/usr/bin/python3'


class FakePeer:
    """A fake D-Bus peer started on the test's bus; ends with the test."""

    def start(self, test, home, args: list[str]) -> None:
        self.proc = subprocess.Popen([SYSTEM_PYTHON, *args], stdout=subprocess.PIPE, text=True, env=home.env())
        test.addCleanup(self.stop)
        assert self.proc.stdout.readline().strip() == 'ready'

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        self.proc.stdout.close()


class Watcher(FakePeer):
    def __init__(self, test, home):
        self.dir = home.path / f'watcher-{time.monotonic_ns()}'
        self.dir.mkdir()
        (self.dir / 'in').write_text('')
        self.start(test, home, [str(FAKES / 'status_watcher.py'), str(self.dir)])
        self.seq = 0

    def records(self) -> list[dict]:
        return json_lines(self.dir / 'out')

    def ask(self, op: str, timeout: float = WAIT_LIMIT, **args):
        self.seq += 1
        seq = self.seq
        with open(self.dir / 'in', 'a', encoding='utf-8') as f:
            f.write(json.dumps({'op': op, 'seq': seq, **args}) + '\n')
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for r in self.records():
                if r.get('seq') == seq:
                    return r
            time.sleep(0.02)
        raise AssertionError(f'the watcher did not answer {op}')

    def wait_registered(self, timeout: float = WAIT_LIMIT) -> str:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for r in self.records():
                if 'registered' in r:
                    return r['registered']
            time.sleep(0.05)
        raise AssertionError('no item registered')

    def signals(self, name: str) -> int:
        return sum(1 for r in self.records() if r.get('signal') == name)


class Notifications(FakePeer):
    def __init__(self, test, home, markup: bool = False):
        self.record = home.path / f'notifications-{time.monotonic_ns()}.jsonl'
        self.start(test, home, [str(FAKES / 'notifications.py'), str(self.record)] + (['markup'] if markup else []))

    def shown(self) -> list[dict]:
        return json_lines(self.record)


def layout_tree(layout) -> list:
    """The dbusmenu layout as nested [label, enabled, type, children] without ids."""
    def node(n):
        _id, props, children = n
        return {'id': _id, 'label': props.get('label'), 'enabled': props.get('enabled', True),
                'type': props.get('type', 'standard'), 'children': [node(c) for c in children]}
    return node(layout[1])
