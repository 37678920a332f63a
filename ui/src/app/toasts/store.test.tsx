import { act, cleanup, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage } from '../../lib/i18n';
import {
  addToastTo,
  applySidecarProgress,
  applyToolDownload,
  cleanLogLine,
  patchToastIn,
  progressInLine,
  useToastStore,
  type Toast,
} from './store';
import { progressText } from './ToastStack';

const job = (id: string, extra: Partial<Toast> = {}): Toast => ({ id, kind: 'job', title: id, job: id, ...extra });

describe('the toast list', () => {
  it('keeps at most four, oldest first; a toast of a known id is replaced and becomes the newest', () => {
    let list: Toast[] = [];
    for (const id of ['a', 'b', 'c', 'd']) list = addToastTo(list, { id, kind: 'ok', title: id });
    list = addToastTo(list, { id: 'b', kind: 'bad', title: 'B again' });
    expect(list.map((t) => t.id)).toEqual(['a', 'c', 'd', 'b']);
    list = addToastTo(list, { id: 'e', kind: 'ok', title: 'e' });
    expect(list.map((t) => t.id)).toEqual(['c', 'd', 'b', 'e']);
  });

  it('merges a patch in place; members given as undefined are removed; unknown ids change nothing', () => {
    const list = [job('x', { progress: { done: 1, total: 2 }, detail: 'old' }), job('y')];
    const next = patchToastIn(list, 'x', { kind: 'ok', progress: undefined, job: undefined, title: 'Done' });
    expect(next[0]).toEqual({ id: 'x', kind: 'ok', title: 'Done', detail: 'old' });
    expect(next[1]).toBe(list[1]);
    expect(patchToastIn(list, 'gone', { title: 'z' })).toBe(list);
  });
});

describe('progress in a log line', () => {
  it.each<[string, unknown]>([
    ['uploading 3.5 / 10 MB', { done: 3_670_016, total: 10_485_760 }],
    ['3/10MB done', { done: 3 * 1_048_576, total: 10 * 1_048_576 }],
    ['11 / 10 MB', null],
    ['rendering (42%)', { done: 42, total: 100 }],
    ['rendering (120%)', null],
    ['shot 4/9', { done: 4, total: 9 }],
    ['Frames 2 / 30 ready', { done: 2, total: 30 }],
    ['[3/7] building', { done: 3, total: 7 }],
    ['images 0/0', null],
    ['ratio 3/4', null],
    ['both 1 / 2 MB and (50%)', { done: 1_048_576, total: 2_097_152 }],
    ['no numbers', null],
  ])('%s', (line, progress) => {
    expect(progressInLine(line)).toEqual(progress);
  });

  it('never throws on odd text', () => {
    for (const line of ['', '((((', '\u{1F600} 1/2 MB', '\u0000[1/2]']) expect(() => progressInLine(line)).not.toThrow();
  });

  it.each([
    ['12:00:01 [info] Uploading build', 'Uploading build'],
    ['first\n\n2025-01-01T00:00:00Z [warn] last one\n', 'last one'],
    ['plain line', 'plain line'],
    ['[info] no time', '[info] no time'],
    ['   \n  ', ''],
  ])('cleans %j', (raw, clean) => {
    expect(cleanLogLine(raw)).toBe(clean);
  });
});

describe('progress events', () => {
  it('counts steps, keeps 40 log lines, and leaves other jobs alone', () => {
    let list = [job('j1'), job('j2', { detail: 'keep' })];
    list = applySidecarProgress(list, { job: 'j1', n: 3, total: 8 });
    expect(list[0].progress).toEqual({ done: 3, total: 8 });
    list = applySidecarProgress(list, { job: 'j1', total: 5 });
    expect(list[0].progress).toEqual({ done: 0, total: 5 });
    for (let i = 1; i <= 45; i++) list = applySidecarProgress(list, { job: 'j1', line: `10:00 [info] step ${i}` });
    expect(list[0].lines).toHaveLength(40);
    expect(list[0].lines?.[39]).toBe('step 45');
    expect(list[0].detail).toBe('step 45');
    expect(list[1]).toEqual(job('j2', { detail: 'keep' }));
    list = applySidecarProgress(list, { job: 'j1', line: 'shot 4/9' });
    expect(list[0].progress).toEqual({ done: 4, total: 9 });
  });

  it('keeps the old detail for an empty clean line and ignores events without a job', () => {
    const list = [job('j', { detail: 'before' })];
    const next = applySidecarProgress(list, { job: 'j', line: '  ' });
    expect(next[0].detail).toBe('before');
    expect(next[0].lines).toEqual(['  ']);
    expect(applySidecarProgress(list, { line: 'x' })).toBe(list);
    expect(applySidecarProgress(list, null as never)).toBe(list);
    expect(applySidecarProgress(list, { job: 'j' })).toBe(list);
  });

  it('shows download stages until the last one', () => {
    setLanguage('en');
    let list = [job('dl')];
    list = applyToolDownload(list, { job: 'dl', stage: 'download', received: 5, total: 10 });
    expect(list[0]).toMatchObject({ detail: 'Downloading', progress: { done: 5, total: 10 } });
    list = applyToolDownload(list, { job: 'dl', stage: 'verify', received: 0, total: 0 });
    expect(list[0]).toMatchObject({ detail: 'Verifying', progress: null });
    expect(applyToolDownload(list, { job: 'dl', stage: 'done', received: 1, total: 1 })).toBe(list);
    expect(applyToolDownload(list, { job: 'other', stage: 'download', received: 1, total: 1 })).toBe(list);
  });
});

describe('the progress line under the bar', () => {
  beforeEach(() => setLanguage('en'));
  it.each([
    [{ done: 3_145_728, total: 10_485_760 }, '3.1 MB / 10 MB', '30%'],
    [{ done: 7, total: 12 }, '7 / 12', '58%'],
    [{ done: 0, total: 20_000 }, '\u2013 / 20 KB', '0%'],
  ])('%j', (progress, counts, percent) => {
    expect(progressText(progress)).toEqual({ counts, percent });
  });
});

describe('the toast store', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    cleanup();
  });

  it('dismisses ok after 4.5 s and bad after 9 s, and keeps job toasts until they end', () => {
    const { result } = renderHook(() => useToastStore());
    act(() => {
      result.current.toast({ id: 'ok', kind: 'ok', title: 'Saved' });
      result.current.toast({ id: 'bad', kind: 'bad', title: 'Failed' });
      result.current.toast({ id: 'job', kind: 'job', title: 'Reading', job: 'job', progress: null });
    });
    act(() => vi.advanceTimersByTime(4_499));
    expect(result.current.toasts.map((t) => t.id)).toEqual(['ok', 'bad', 'job']);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.toasts.map((t) => t.id)).toEqual(['bad', 'job']);
    act(() => vi.advanceTimersByTime(4_500));
    expect(result.current.toasts.map((t) => t.id)).toEqual(['job']);
    act(() => result.current.updateToast('job', { detail: 'half way' }));
    act(() => vi.advanceTimersByTime(60_000));
    expect(result.current.toasts).toHaveLength(1);
    act(() => result.current.updateToast('job', { kind: 'ok', progress: undefined, job: undefined }));
    expect(result.current.toasts[0]).toEqual({ id: 'job', kind: 'ok', title: 'Reading', detail: 'half way' });
    act(() => vi.advanceTimersByTime(4_500));
    expect(result.current.toasts).toEqual([]);
  });

  it('makes an id when none is given, and a replaced toast gets a fresh timer', () => {
    const { result } = renderHook(() => useToastStore());
    let id = '';
    act(() => {
      id = result.current.toast({ kind: 'info', title: 'Note' });
    });
    expect(id).toMatch(/^toast-/);
    act(() => vi.advanceTimersByTime(4_000));
    act(() => {
      result.current.toast({ id, kind: 'info', title: 'Note again' });
    });
    act(() => vi.advanceTimersByTime(4_000));
    expect(result.current.toasts.map((t) => t.title)).toEqual(['Note again']);
    act(() => result.current.dismiss(id));
    expect(result.current.toasts).toEqual([]);
  });
});

describe('ToastStack', () => {
  afterEach(cleanup);
  it('draws roles, tones, progress, log and Cancel; text stays text', async () => {
    vi.resetModules();
    const cancelJob = vi.fn();
    const dismiss = vi.fn();
    vi.doMock('../provisional-data', () => ({
      useData: () => ({
        toasts: [
          { id: 'a', kind: 'bad', title: '<b>not bold</b>', detail: 'why' },
          { id: 'b', kind: 'job', title: 'Job', job: 'b', progress: { done: 7, total: 12 }, lines: ['one', '<i>two</i>'] },
          { id: 'c', kind: 'job', title: 'Other', lines: ['only'] },
        ],
        dismiss,
        cancelJob,
      }),
    }));
    setLanguage('en');
    const { ToastStack } = await import('./ToastStack');
    const { container, getByText, getAllByLabelText } = render(<ToastStack />);
    const boxes = container.querySelectorAll('.toast');
    expect([...boxes].map((b) => b.getAttribute('role'))).toEqual(['alert', 'status', 'status']);
    expect(boxes[0].querySelector('.ti')?.className).toBe('ti tone-bg-bad');
    expect(boxes[0].querySelector('b')?.textContent).toBe('<b>not bold</b>');
    expect(boxes[1].querySelector('.prog span')?.getAttribute('data-pct')).toBe('58');
    expect(boxes[1].querySelector('summary')?.textContent).toBe('Log (2 lines)');
    expect(boxes[1].querySelector('pre')?.textContent).toBe('one\n<i>two</i>');
    expect(boxes[2].querySelector('.bar.indet')).not.toBeNull();
    expect(boxes[2].querySelector('.toast-log')).toBeNull();
    expect(boxes[2].querySelector('.toast-actions')).toBeNull();
    getByText('Cancel').click();
    expect(cancelJob).toHaveBeenCalledWith('b');
    getAllByLabelText('Close')[0].click();
    expect(dismiss).toHaveBeenCalledWith('a');
    vi.doUnmock('../provisional-data');
  });
});
