// The key test and app import buttons and the key-test chip: used by an account's row, by the
// accounts screen's header and by the portfolio.
import { Chip } from '../../ds/chips';
import { Icon } from '../../ds/icons';
import { cx } from '../../ds/tone';
import type { Tone } from '../../ds/tone';
import { useData } from '../../data/provider';
import { useReadState } from '../../data/hooks';
import { accountCheckKey, IMPORT_KEY, storeAppsKey } from '../../data/rules';
import { translate } from '../../lib/i18n';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

const checkChips: Record<string, [Tone, string]> = {
  ok: ['ok', 'acct.ok'],
  'no-apps': ['warn', 'acct.noApps'],
  permission: ['warn', 'acct.permission'],
  revoked: ['bad', 'acct.revoked'],
  'api-disabled': ['warn', 'acct.apiDisabled'],
  error: ['bad', 'acct.error'],
};

/** The chip of a key test's status; an unknown status reads as not reachable. */
export function accountCheckTone(status: unknown): { tone: Tone; key: string } {
  const hit = typeof status === 'string' && Object.hasOwn(checkChips, status) ? checkChips[status] : checkChips.error;
  return { tone: hit[0], key: hit[1] };
}

export interface HealthEntry {
  check?: unknown;
  error?: string;
  at?: string;
}

/** What the chip of a health entry shows: tone, text key and tooltip. */
export function accountChip(health: HealthEntry | null | undefined): { tone: Tone; key: string; title?: string } {
  if (!health) return { tone: 'neutral', key: 'acct.notTested' };
  if (typeof health.error === 'string' || !isObj(health.check)) {
    return { tone: 'bad', key: 'acct.error', title: typeof health.error === 'string' ? health.error : undefined };
  }
  const { tone, key } = accountCheckTone(health.check.status);
  return { tone, key, title: typeof health.check.message === 'string' ? health.check.message : undefined };
}

export function AccountHealthChip({ health }: { health?: HealthEntry | null }) {
  const chip = accountChip(health);
  return (
    <Chip tone={chip.tone} title={chip.title}>
      {translate(chip.key)}
    </Chip>
  );
}

export function TestAccountsButton({ account, label, className = 'btn btn-sm' }: { account?: { id: string } | null; label?: string; className?: string }) {
  const data = useData();
  const rs = useReadState(account ? accountCheckKey(account.id) : { tags: ['check'] });
  const busy = rs.busy;
  const none = data.accounts.length === 0;
  const run = () => {
    if (account) void data.checkAccount(account.id);
    else for (const a of data.accounts) void data.checkAccount(a.id);
  };
  return (
    <button type="button" className={className} disabled={busy || none} onClick={run}>
      <Icon name="shield" className={cx(busy && 'spin')} />
      {label ?? translate('acct.test')}
    </button>
  );
}

export function ImportAppsButton({ account, label, className = 'btn btn-sm' }: { account?: { id: string } | null; label?: string; className?: string }) {
  const data = useData();
  const rs = useReadState(account ? storeAppsKey(account.id) : { tags: ['import'] });
  const all = useReadState(IMPORT_KEY);
  const busy = rs.busy || (!account && (all.busy || data.importBusy));
  const none = data.accounts.length === 0;
  return (
    <button
      type="button"
      className={className}
      disabled={busy || none}
      title={translate(busy ? 'read.busyShared' : 'action.importAppsHint')}
      onClick={() => void data.importApps(account?.id)}
    >
      <Icon name="download" className={cx(busy && 'spin')} />
      {label ?? translate('action.importApps')}
    </button>
  );
}
