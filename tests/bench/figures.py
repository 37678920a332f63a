"""One way for every benchmark to print a figure: what was measured, the figure, its target and
whether the target is met. run_all.py gathers these lines into the closing table, so the line's
shape is fixed: two spaces, the label, the figure, "target ...", then "met" or "not met"."""
from __future__ import annotations

import re

LINE = re.compile(r'^  (?P<label>.+?) {2,}(?P<figure>\S.*?) {2,}target (?P<target>.+?) {2,}(?P<verdict>met|not met)$')


def figure(label: str, value: str, target: str, met: bool) -> None:
    print(f'  {label:<52}  {value:>30}  target {target:<18}  {"met" if met else "not met"}', flush=True)


def at_most(label: str, value: float, limit: float, unit: str = 'x', detail: str = '') -> None:
    """A figure that must not exceed `limit`, e.g. a ratio against a bare reference."""
    figure(label, f'{fmt(value, unit)}{detail and f" ({detail})"}', f'<= {fmt(limit, unit)}', value <= limit)


def below(label: str, value: float, limit: float, unit: str, detail: str = '') -> None:
    figure(label, f'{fmt(value, unit)}{detail and f" ({detail})"}', f'< {fmt(limit, unit)}', value < limit)


def at_least(label: str, value: float, limit: float, unit: str = 'x', detail: str = '') -> None:
    figure(label, f'{fmt(value, unit)}{detail and f" ({detail})"}', f'>= {fmt(limit, unit)}', value >= limit)


def not_measured(label: str, target: str, why: str) -> None:
    figure(label, f'n/a ({why})', target, False)


def fmt(value: float, unit: str) -> str:
    if unit == 'x':
        return f'{value:.2f}x'
    if unit in ('/s',):
        return f'{value:,.0f}/s'
    if unit == 'us':
        return f'{value:.1f} us'
    return f'{value:.1f} {unit}'


def run_async(session, script: str, *args, seconds: float = 600):
    """The session's execute_async without the harness's one-minute limit: a benchmark's batch
    on a loaded machine may take longer, and a cut-off run measures nothing."""
    session.cmd('POST', '/timeouts', {'script': int(seconds * 1000)})
    return session._request('POST', f'/session/{session.id}/execute/async',
                            {'script': script, 'args': list(args)}, timeout=seconds + 30)
