// The reviews tab: ratings, filters, a virtual inbox and the reply draft workflow of the folder.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useContextMenu } from '../../app/menus/hooks';
import type { MenuItem } from '../../app/menus/model';
import { Chip, EmptyState, ErrorNotice, Icon, Keys, Pill, ReadStateLine, Skeleton, Stars, StoreMark, storeName, storeOfKind, Toolbar } from '../../ds';
import { cx } from '../../ds/tone';
import { registerExports } from '../../data/exports/ExportMenu';
import { exportFileName, reviewsCsv } from '../../data/exports/writers';
import { useRead, useWrite, type WriteRequest } from '../../data/hooks';
import { consoleAddress, consoleIdsFor } from '../../data/notices';
import { WriteButton } from '../../data/panels/buttons';
import { useData } from '../../data/provider';
import { copyText } from '../../lib/clipboard';
import { formatDate } from '../../lib/format';
import { hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import type { TabViewProps } from '../app/tab-views';
import {
  baseName,
  canSave,
  codePoints,
  filterReviews,
  matchDrafts,
  replyLimit,
  replyProblem,
  reviewChip,
  selectReview,
  summarize,
  toDrafts,
  toReviews,
  type Draft,
  type DraftMatch,
  type Filter,
  type Review,
} from './model';

// An entry's height; the stylesheet's .rv-entry and .rv-sp rules say the same.
const ROW = 92;
// The largest spacer part: 10^4 entries.
const SPACER_TOP = 4;
const OVERSCAN = 6;

function blockedByOverlay(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return true;
  const t = event.target as HTMLElement | null;
  if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return true;
  return !!document.querySelector('.ds-menu:not(.pinned), .ds-dialog, [role="dialog"]');
}

export default function ReviewsView({ app, projectId, target }: TabViewProps) {
  const data = useData();
  const reviewsRead = useRead(target, 'reviews.list', { args: { days: 30 }, network: true });
  const draftsRead = useRead(projectId, 'reviews.drafts', { skip: !projectId });
  const write = useWrite(projectId);
  const [filter, setFilter] = useState<Filter>({ store: 'all', stars: [], unanswered: false, search: '' });
  const [chosen, setChosen] = useState<Review | null>(null);
  const menu = useContextMenu();

  const reviews = useMemo(() => toReviews(reviewsRead.data), [reviewsRead.data]);
  const drafts = useMemo(() => (projectId ? toDrafts(draftsRead.data) : []), [draftsRead.data, projectId]);
  const matches = useMemo(() => matchDrafts(reviews, drafts), [reviews, drafts]);
  const summary = useMemo(() => summarize(reviews, filter.store), [reviews, filter.store]);
  const list = useMemo(() => filterReviews(reviews, filter), [reviews, filter]);
  // Keep the chosen review across a new read: find it again by store and id.
  const chosenNow = useMemo(
    () => (chosen ? (reviews.find((r) => r.store === chosen.store && r.id === chosen.id) ?? null) : null),
    [chosen, reviews],
  );
  const selected = selectReview(list, chosenNow, matches);
  const hasData = reviewsRead.data !== null && reviewsRead.data !== undefined;

  registerExports('reviews', [
    {
      id: 'reviews-csv',
      label: translate('export.reviews'),
      icon: 'message',
      kind: 'csv',
      personal: true,
      file: exportFileName(app.name, 'reviews'),
      disabled: hasData ? false : translate('export.readFirst'),
      build: () => reviewsCsv(list.length ? list : reviews),
    },
  ]);

  const refreshDrafts = useCallback(() => draftsRead.refresh(true), [draftsRead]);
  const runWrite = useCallback(
    (w: WriteRequest) => write.run({ ...w, after: () => refreshDrafts() }),
    [write, refreshDrafts],
  );
  const makeDrafts: WriteRequest = {
    method: 'reviews.draft',
    args: { days: 30 },
    title: translate('reviews.makeDrafts'),
    done: translate('reviews.draftsMade'),
  };
  const runner = useMemo(() => ({ ...write, run: runWrite }), [write, runWrite]);

  const editorRef = useRef<HTMLTextAreaElement | null>(null);
  const listRef = useRef<HTMLDivElement | null>(null);
  const openConsole = useCallback(
    (r: Review) => {
      const ids = consoleIdsFor(app, data.statusFor(app), data.accounts);
      const url = consoleAddress(r.store === 'apple' ? 'apple.app' : 'play.dashboard', ids);
      hostApi.openExternal(url).catch(() => {});
    },
    [app, data],
  );
  const copyReview = useCallback(
    (r: Review) => {
      void copyText(`${r.title ?? ''}\n\n${r.body}`).then((ok) =>
        data.toast(ok ? { kind: 'ok', title: translate('cm.copied') } : { kind: 'bad', title: translate('health.copyFailed') }),
      );
    },
    [data],
  );

  // J / K / R / C / O on the window.
  const keyState = useRef({ list, selected, matches });
  keyState.current = { list, selected, matches };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (blockedByOverlay(event)) return;
      const { list: l, selected: s, matches: m } = keyState.current;
      if (!s) return;
      const k = event.key.toLowerCase();
      const at = l.indexOf(s);
      if (k === 'j' || k === 'k') {
        const next = l[Math.min(l.length - 1, Math.max(0, at + (k === 'j' ? 1 : -1)))];
        if (next) {
          setChosen(next);
          scrollToIndex(listRef.current, l.indexOf(next));
        }
      } else if (k === 'c') copyReview(s);
      else if (k === 'o') openConsole(s);
      else if (k === 'r' && !s.reply) {
        if (editorRef.current) editorRef.current.focus();
        else if (projectId && !m.get(s)?.draft) void runner.run(makeDrafts);
      } else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
    // makeDrafts is rebuilt each render with the same content.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [copyReview, openConsole, projectId, runner]);

  if (!hasData) {
    if (reviewsRead.loading && !reviewsRead.error) return <Skeleton lines={4} block />;
    return (
      <EmptyState
        illo="message"
        title={translate('reviews.emptyTitle')}
        actions={
          <button type="button" className="btn btn-primary" onClick={() => reviewsRead.refresh(true)}>
            <Icon name="refresh" />
            {translate('reviews.read')}
          </button>
        }
      >
        {translate('reviews.emptyText')}
        {reviewsRead.error && <ErrorNotice error={reviewsRead.error} />}
      </EmptyState>
    );
  }

  const entryMenu = (r: Review): MenuItem[] => {
    const m = matches.get(r);
    return [
      { label: translate('cm.openDraft'), icon: 'edit', onSelect: () => setChosen(r) },
      !!projectId && !r.reply && !m?.draft && { label: translate('reviews.makeDrafts'), icon: 'wand', onSelect: () => void runner.run(makeDrafts) },
      'sep',
      { label: translate('cm.copyReview'), icon: 'copy', onSelect: () => copyReview(r) },
      !!r.reply && { label: translate('cm.copyReply'), icon: 'copy', onSelect: () => void copyText(r.reply?.text ?? '') },
      !!m?.draft?.reply && { label: translate('cm.copyDraft'), icon: 'copy', onSelect: () => void copyText(m.draft?.reply ?? '') },
      'sep',
      { label: translate('cm.openConsole'), icon: 'external', onSelect: () => openConsole(r) },
    ];
  };

  const toggleStar = (n: number) =>
    setFilter((f) => ({ ...f, stars: f.stars.includes(n) ? f.stars.filter((s) => s !== n) : [...f.stars, n] }));

  return (
    <div className="rvw">
      <section className="ds-sec rv-summary" aria-label={translate('reviews.ratings')}>
        <div className="ds-sec-b rv-sum-row">
          <div className="rv-avg">
            <h2>{translate('reviews.ratings')}</h2>
            <strong data-testid="rv-average">{summary.average === null ? '–' : summary.average.toFixed(1)}</strong>
            <Stars n={summary.average === null ? 0 : Math.round(summary.average)} />
            <span data-testid="rv-count">{translate('reviews.count', { count: summary.count })}</span>
          </div>
          <div className="rv-stars">
            {[5, 4, 3, 2, 1].map((n) => {
              const c = summary.perStar[n - 1];
              const on = filter.stars.includes(n);
              return (
                <button
                  key={n}
                  type="button"
                  className={cx('rv-star-row', filter.stars.length > 0 && !on && 'dim')}
                  aria-pressed={on}
                  onClick={() => toggleStar(n)}
                >
                  <span className="rv-star-n">
                    {n} <Icon name="star" weight="fill" />
                  </span>
                  <span className="bar thin">
                    <span data-pct={summary.count ? Math.round((c / summary.count) * 100) : 0} />
                  </span>
                  <span className="rv-star-c">{c}</span>
                </button>
              );
            })}
          </div>
          <div className="rv-side">
            <strong data-testid="rv-unanswered">{translate('reviews.unansweredN', { count: summary.unanswered })}</strong>
            <ReadStateLine r={reviewsRead} />
            <p className="muted small">{translate('reviews.lagNote')}</p>
            {projectId && (
              <span title={translate('reviews.makeDraftsHint')}>
                <WriteButton w={makeDrafts} run={runner} icon="wand">
                  {translate('reviews.makeDrafts')}
                </WriteButton>
              </span>
            )}
          </div>
        </div>
      </section>

      <Toolbar label={translate('reviews.filter')}>
        <input
          type="search"
          className="input"
          placeholder={translate('reviews.search')}
          aria-label={translate('reviews.search')}
          value={filter.search}
          onChange={(e) => setFilter((f) => ({ ...f, search: e.target.value }))}
        />
        <select
          className="input"
          aria-label={translate('reviews.store')}
          value={filter.store}
          onChange={(e) => setFilter((f) => ({ ...f, store: e.target.value as Filter['store'] }))}
        >
          <option value="all">{translate('reviews.all')}</option>
          <option value="apple">App Store</option>
          <option value="play">Google Play</option>
        </select>
        <label className="check">
          <input
            type="checkbox"
            checked={filter.unanswered}
            onChange={(e) => setFilter((f) => ({ ...f, unanswered: e.target.checked }))}
          />
          {translate('reviews.onlyUnanswered')}
        </label>
        <span className="rv-keys" title={translate('reviews.keysHint')}>
          <Keys keys={['J', 'K', 'R', 'C', 'O']} />
        </span>
        <span className="grow" />
        <span data-testid="rv-shown">{translate('reviews.shown', { count: list.length })}</span>
      </Toolbar>

      <div className="rv-panes">
        <Inbox
          list={list}
          selected={selected}
          matches={matches}
          onPick={setChosen}
          listRef={listRef}
          menuProps={(r) => menu(() => entryMenu(r), `review:${r.store}:${r.id}`)}
        />
        <div className="rv-detail">
          {selected ? (
            <Detail
              key={`${selected.store}:${selected.id}`}
              review={selected}
              match={matches.get(selected) ?? { draft: null, shared: false }}
              folder={!!projectId}
              runner={runner}
              editorRef={editorRef}
            />
          ) : (
            <EmptyState illo="message" compact title={translate('reviews.pick')} />
          )}
        </div>
      </div>
    </div>
  );
}

function scrollToIndex(el: HTMLElement | null, index: number) {
  if (!el || index < 0) return;
  const top = index * ROW;
  if (top < el.scrollTop) el.scrollTop = top;
  else if (top + ROW > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW - el.clientHeight;
}

/**
 * A spacer of the virtual list, `rows` entries tall. Pages carry no style attributes, and a
 * stylesheet rule changed on every scroll makes the engine re-read the whole stylesheet (about
 * 20 ms a frame), so the spacer is built of parts whose heights the stylesheet fixes: for each
 * decimal digit of `rows`, one part of that digit times 1, 10, 100... entries (`data-m`, `data-d`).
 */
function Spacer({ rows }: { rows: number }) {
  const parts: Array<{ m: number; d: number }> = [];
  let n = Math.max(0, Math.floor(rows));
  for (let m = 0; n > 0; m += 1) {
    if (m === SPACER_TOP) {
      // The largest part repeats for lists past its range.
      for (; n > 0; n -= Math.min(n, 9)) parts.push({ m, d: Math.min(n, 9) });
      break;
    }
    if (n % 10) parts.push({ m, d: n % 10 });
    n = Math.floor(n / 10);
  }
  return (
    <div className="rv-spacer" aria-hidden="true">
      {parts.map(({ m, d }, i) => (
        <div key={i} className="rv-sp" data-m={m} data-d={d} />
      ))}
    </div>
  );
}

interface InboxProps {
  list: Review[];
  selected: Review | null;
  matches: Map<Review, DraftMatch>;
  onPick: (r: Review) => void;
  listRef: React.RefObject<HTMLDivElement | null>;
  menuProps: (r: Review) => { onContextMenu: (e: React.MouseEvent<HTMLElement>) => void };
}

/** The entries drawn for a scroll position: those in view and OVERSCAN more on either side. */
function windowAt(top: number, height: number, length: number): { first: number; last: number } {
  const first = Math.max(0, Math.min(Math.floor(top / ROW), Math.max(0, length - 1)) - OVERSCAN);
  const last = Math.min(length, Math.ceil((top + height) / ROW) + OVERSCAN);
  return { first, last };
}

function Inbox({ list, selected, matches, onPick, listRef, menuProps }: InboxProps) {
  // The scroll position as the window of entries it shows: a scroll inside one entry's height
  // changes nothing and renders nothing.
  const [view, setView] = useState({ top: 0, height: 800 });
  const length = useRef(list.length);
  length.current = list.length;
  useEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const measure = () => {
      const top = el.scrollTop;
      const height = el.clientHeight || 800;
      setView((v) => {
        const a = windowAt(v.top, v.height, length.current);
        const b = windowAt(top, height, length.current);
        return a.first === b.first && a.last === b.last ? v : { top, height };
      });
    };
    measure();
    el.addEventListener('scroll', measure, { passive: true });
    const ro = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => {
      el.removeEventListener('scroll', measure);
      ro?.disconnect();
    };
  }, [listRef]);
  // A shorter list (a new filter) moves the browser's scroll position; measure it again, or the
  // window of drawn entries would stay past the end of the list.
  useLayoutEffect(() => {
    const el = listRef.current;
    if (el) setView((v) => (v.top === el.scrollTop ? v : { top: el.scrollTop, height: el.clientHeight || 800 }));
  }, [list, listRef]);
  const { first, last } = windowAt(view.top, view.height, list.length);
  const selId = selected ? `rv-${selected.store}-${selected.id}` : undefined;
  return (
    <div
      className="rv-inbox"
      ref={listRef}
      role="listbox"
      aria-label={translate('reviews.inbox')}
      aria-activedescendant={selId}
      tabIndex={0}
    >
      {list.length === 0 && <p className="muted rv-nomatch">{translate('reviews.noMatch')}</p>}
      <Spacer rows={first} />
      {list.slice(first, last).map((r) => (
        <Entry
          key={`${r.store}:${r.id}`}
          r={r}
          on={r === selected}
          draft={matches.get(r)?.draft ?? null}
          onPick={onPick}
          menuProps={menuProps}
        />
      ))}
      <Spacer rows={list.length - last} />
    </div>
  );
}

interface EntryProps {
  r: Review;
  on: boolean;
  draft: Draft | null;
  onPick: (r: Review) => void;
  menuProps: InboxProps['menuProps'];
}

// An entry renders again only when its review, selection or draft changes: a scroll keeps the
// entries that stay in the window as they are.
const Entry = memo(function Entry({ r, on, draft, onPick, menuProps }: EntryProps) {
  const chip = reviewChip(r, draft);
  return (
    <div
      id={`rv-${r.store}-${r.id}`}
      role="option"
      aria-selected={on}
      className={cx('rv-entry', on && 'on')}
      onClick={() => onPick(r)}
      {...menuProps(r)}
    >
      <div className="rv-entry-h">
        <Stars n={r.rating} />
        <span className="muted small">{r.date ? formatDate(r.date) : '–'}</span>
        <span className="grow" />
        {chip === 'answered' && <Chip tone="ok">{translate('reviews.answered')}</Chip>}
        {chip === 'approved' && <Chip tone="accent">{translate('reviews.approved')}</Chip>}
        {chip === 'drafted' && <Chip tone="neutral">{translate('reviews.drafted')}</Chip>}
        {chip === 'open' && <Chip tone="warn">{translate('v2ins.rvOpen')}</Chip>}
      </div>
      {r.title && <strong className="rv-title">{r.title}</strong>}
      <span className="rv-body">{r.body}</span>
      <span className="rv-meta muted small">
        <StoreMark store={storeOfKind(r.store)} /> {storeName(storeOfKind(r.store))}
        {r.where && ` · ${r.where}`}
        {r.appVersion && ` · ${translate('reviews.version', { v: r.appVersion })}`}
      </span>
    </div>
  );
});

interface DetailProps {
  review: Review;
  match: DraftMatch;
  folder: boolean;
  runner: ReturnType<typeof useWrite>;
  editorRef: React.RefObject<HTMLTextAreaElement | null>;
}

function Detail({ review: r, match, folder, runner, editorRef }: DetailProps) {
  const d = match.draft;
  const saved = d?.reply ?? '';
  const [text, setText] = useState(saved);
  // Refill only when the draft's file or reply changes, not on every read.
  const seen = useRef({ file: d?.file, reply: saved });
  useEffect(() => {
    if (seen.current.file !== d?.file || seen.current.reply !== saved) {
      seen.current = { file: d?.file, reply: saved };
      setText(saved);
    }
  }, [d?.file, saved]);
  const limit = replyLimit(r.store);
  const changed = text.trim() !== saved.trim();
  const errors = d?.issues.some((i) => i.level === 'error') ?? false;
  const problem = replyProblem(text, r.store);
  const file = d ? baseName(d.file) : '';
  const n = codePoints(text);

  return (
    <article className="rv-d">
      <header className="rv-d-h">
        <Stars n={r.rating} />
        <h3>{r.title || translate('reviews.noTitle')}</h3>
        <span className="muted small">
          {storeName(storeOfKind(r.store))}
          {r.where && ` · ${r.where}`}
          {r.date && ` · ${formatDate(r.date)}`}
          {r.appVersion && ` · ${translate('reviews.version', { v: r.appVersion })}`}
        </span>
      </header>
      <p className="selectable rv-d-body">{r.body || translate('reviews.noText')}</p>
      {r.reply && (
        <div className="rv-d-reply">
          <h4>
            {translate('reviews.currentReply')} {r.reply.date && <span className="muted small">{formatDate(r.reply.date)}</span>}
          </h4>
          <p className="selectable" data-testid="rv-published">
            {r.reply.text}
          </p>
        </div>
      )}
      <div className="rv-d-draft">
        <h4>
          {translate('reviews.draft')}{' '}
          {d?.sent ? (
            <Pill tone="ok" solid>
              {translate('reviews.sentOn', { date: formatDate(d.sent) })}
            </Pill>
          ) : d?.approved ? (
            <Pill tone="ok">{translate('reviews.approved')}</Pill>
          ) : (
            <Pill tone="neutral">{translate('reviews.notApproved')}</Pill>
          )}
        </h4>
        {match.shared ? (
          <p className="muted" data-testid="rv-shared">
            {translate('reviews.sharedDraft')}
          </p>
        ) : !d ? (
          <p className="muted">{translate('reviews.noDraft')}</p>
        ) : d.sent ? (
          <p className="selectable">{d.reply}</p>
        ) : (
          <>
            <textarea
              ref={editorRef}
              className="input rv-editor"
              rows={5}
              aria-label={translate('reviews.replyEditor')}
              placeholder={translate('reviews.replyPlaceholder')}
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
            <div className="rv-d-meta small">
              <span className={cx(n > limit && 'bad-text')}>{translate('reviews.chars', { n, limit })}</span>
              <code>{file}</code>
              {changed && <Pill tone="warn">{translate('reviews.unsaved')}</Pill>}
            </div>
            {problem === 'incentive' && <p className="bad-text small">{translate('reviews.incentive')}</p>}
            {problem === 'tooLong' && <p className="bad-text small">{translate('reviews.tooLong', { limit })}</p>}
            {!changed &&
              d.issues.map((i, k) => (
                <p key={k} className={cx('small', i.level === 'error' ? 'bad-text' : 'warn-text')}>
                  {i.msg}
                </p>
              ))}
            {folder && (
              <div className="actions">
                <WriteButton
                  w={{ method: 'reviews.reply', args: { file, text: text.trim() }, title: translate('reviews.save'), done: translate('reviews.saved') }}
                  run={runner}
                  icon="check"
                  primary={changed}
                  disabled={!canSave(text, saved)}
                >
                  {translate('reviews.save')}
                </WriteButton>
                {d.approved ? (
                  <WriteButton
                    w={{ method: 'reviews.approve', args: { file, undo: true }, title: translate('reviews.unapprove'), done: translate('reviews.unapproved') }}
                    run={runner}
                    icon="x"
                    disabled={changed}
                  >
                    {translate('reviews.unapprove')}
                  </WriteButton>
                ) : (
                  <WriteButton
                    w={{ method: 'reviews.approve', args: { file }, title: translate('reviews.approve'), done: translate('reviews.approvedToast') }}
                    run={runner}
                    icon="check"
                    disabled={changed || !d.reply.trim() || errors}
                    hint={errors ? translate('reviews.fixFirst') : translate('reviews.approveHint')}
                  >
                    {translate('reviews.approve')}
                  </WriteButton>
                )}
                <WriteButton
                  w={{ method: 'owner.reply_send', args: { file }, title: translate('reviews.send'), done: translate('reviews.sent') }}
                  run={runner}
                  icon="send"
                  primary={d.approved && !changed}
                  disabled={!d.approved || changed || errors}
                  hint={translate('reviews.sendHint')}
                >
                  {translate('reviews.send')}
                </WriteButton>
              </div>
            )}
          </>
        )}
      </div>
      <p className="muted small">{translate('reviews.sendNoteD3')}</p>
    </article>
  );
}
