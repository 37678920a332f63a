// The "Rejection risks" card of the Checks tab: the findings of the offline folder scan, open
// ones by severity and accepted ones folded away, each with its evidence, fix, skill, store
// actions and "Fix with AI".
import { useCallback, useMemo } from 'react';
import { useContextMenu } from '../../app/menus/hooks';
import type { MenuItem } from '../../app/menus/model';
import { EmptyHint, ErrorNotice, Icon, Pill, ReadStateLine, SectionCard, Skeleton, StoreMark } from '../../ds';
import { useRead, type WriteRunner } from '../../data/hooks';
import { isSecureUrl, LinkButton, WriteButton } from '../../data/panels/buttons';
import { canOpenExternally } from '../../lib/links';
import { useData } from '../../data/provider';
import { copyText } from '../../lib/clipboard';
import { errorText, hostApi } from '../../lib/host-api';
import { translate } from '../../lib/i18n';
import { findingKeys, isAiFixable, skillGuideUrl, type ScanFinding } from './ai-finding';
import { CheckCard, fixRequest } from './CheckCard';
import { FixWithAi, type Toast } from './FixWithAi';
import {
  acceptedReason,
  declarationNotes,
  evidenceLines,
  evidenceOf,
  evidencePlace,
  fileName,
  findingKind,
  findingLook,
  scanFindings,
  scanStore,
  sdkNames,
  severityKeys,
  splitFindings,
  text,
} from './scan-model';
import { useAiFixCard, type AiFixCard } from './useAiFixCard';

/** The card shows this many evidence items; the menu copies them all. */
const shownEvidence = 2;

interface RiskCardProps {
  finding: ScanFinding;
  id: string;
  projectId: string;
  run: WriteRunner;
  card: AiFixCard;
  rescan: () => void;
  toast: Toast;
}

function RiskCard({ finding: f, id, projectId, run, card, rescan, toast }: RiskCardProps) {
  const data = useData();
  const menu = useContextMenu();
  const kind = findingKind(f);
  const { tone, icon } = findingLook(f);
  const reason = acceptedReason(f);
  const open = reason === null;
  const title = text(f.title);
  const guideline = text(f.guideline);
  const fix = text(f.fix);
  const skill = text(f.skill);
  const store = scanStore(f.store);
  const w = open ? fixRequest({ action: f.action, msg: title }) : null;
  const url = open && isSecureUrl(f.url) ? f.url : null;
  const guide = skillGuideUrl(f.skill);
  const evidence = evidenceOf(f);

  const openPage = (href: string) =>
    void hostApi.openExternal(href).catch((error) => data.toast({ kind: 'bad', title: translate('link.openFailed'), detail: errorText(error) }));
  const copy = (value: string) => () =>
    void copyText(value).then((ok) =>
      data.toast(ok ? { kind: 'ok', title: translate('cm.copied') } : { kind: 'bad', title: translate('health.copyFailed') }),
    );
  const items = (): MenuItem[] => [
    w && { label: translate('checks.fix'), icon: 'wand', disabled: run.busy !== null, onSelect: () => void run.run(w) },
    canOpenExternally(url) && { label: translate('link.open'), icon: 'external', onSelect: () => openPage(url) },
    guide && { label: translate('checks.openGuide'), icon: 'sparkle', shortcut: skill, onSelect: () => openPage(guide) },
    evidence.length > 0 && {
      label: translate('cm.revealEvidence'),
      icon: 'folder',
      shortcut: evidencePlace(evidence[0], fileName(evidence[0].file)),
      // A file the scan names may be gone by now: showing it is a convenience, nothing to report.
      onSelect: () => void hostApi.reveal(projectId, evidence[0].file).catch(() => {}),
    },
    'sep',
    {
      label: translate('cm.copy'),
      icon: 'copy',
      submenu: [
        { label: translate('cm.copyTitle'), onSelect: copy([guideline, title].filter(Boolean).join(' ')) },
        fix !== '' && { label: translate('cm.copyFix'), onSelect: copy(fix) },
        skill !== '' && { label: translate('cm.copySkill'), onSelect: copy(skill) },
        evidence.length > 0 && { label: translate('cm.copyEvidence'), onSelect: copy(evidenceLines(evidence)) },
      ],
    },
  ];

  const skillPart = guide ? (
    <button type="button" className="btn btn-xs btn-ghost" title={translate('checks.openGuideHint', { skill })} onClick={() => openPage(guide)}>
      <code>{skill}</code>
      <Icon name="external" />
    </button>
  ) : (
    skill !== '' && <code className="selectable">{skill}</code>
  );

  return (
    <CheckCard
      tone={tone}
      icon={icon}
      testId="scan-finding"
      title={
        <>
          {guideline !== '' && <span className="ck-gl">{guideline}</span>} {title}
        </>
      }
      tags={
        <>
          <Pill tone={tone}>{translate(severityKeys[kind])}</Pill>
          {store && (
            <span className="small muted">
              <StoreMark store={store.mark} /> {store.name}
            </span>
          )}
        </>
      }
      actions={
        open && (url || w) ? (
          <>
            {url && <LinkButton url={url} />}
            {w && (
              <WriteButton w={w} run={run} icon="wand" hint={translate(`checks.fixHint.${w.method}`)}>
                {translate('checks.fix')}
              </WriteButton>
            )}
          </>
        ) : undefined
      }
      body={
        <>
          {evidence.slice(0, shownEvidence).map((e, k) => (
            <span key={k} className="ck-ev">
              <code className="selectable">{evidencePlace(e)}</code>
              {e.text && (
                <>
                  {' '}
                  <span className="selectable muted">{e.text}</span>
                </>
              )}
            </span>
          ))}
          {reason !== null ? (
            <span className="ck-accepted">{translate('checks.accepted', { reason })}</span>
          ) : (
            (fix !== '' || skillPart) && (
              <span className="ck-fix">
                <Icon name="wand" />
                <span>
                  {fix !== '' && <span className="selectable">{fix}</span>} {skillPart}
                </span>
              </span>
            )
          )}
          {isAiFixable(f) && (
            <div className="ck-ai">
              <FixWithAi
                projectId={projectId}
                finding={f}
                claude={card.claude}
                busy={card.busy}
                setBusy={card.setBusy}
                rescan={rescan}
                stillThere={card.stillThere(f)}
                onActive={card.activeSetter(f)}
                toast={toast}
              />
            </div>
          )}
        </>
      }
      menu={menu(items, `risk:${id}`)}
    />
  );
}

/** The folder scan: open risks by severity, accepted ones folded away, then the declaration notes. */
export function ChecksScan({ projectId, run }: { projectId: string; run: WriteRunner }) {
  const data = useData();
  const scan = useRead(projectId, 'scan');
  const findings = useMemo(() => scanFindings(scan.data), [scan.data]);
  const card = useAiFixCard(projectId, findings);
  const keys = findingKeys(card.shown);
  const { open, accepted } = splitFindings(card.shown.map((finding, i) => ({ finding, key: keys[i] })));
  const toast: Toast = useCallback((tone, title, detail) => data.toast({ kind: tone, title, detail }), [data]);
  const rescan = useCallback(() => scan.refresh(true), [scan]);
  const has = scan.data !== null && scan.data !== undefined;
  const sdks = sdkNames(scan.data);
  const notes = declarationNotes(scan.data);
  const riskCard = ({ finding, key }: { finding: ScanFinding; key: string }) => (
    <RiskCard key={key} id={key} finding={finding} projectId={projectId} run={run} card={card} rescan={rescan} toast={toast} />
  );
  return (
    <SectionCard
      title={translate('checks.scan')}
      icon="search"
      sub={sdks.length > 0 ? translate('checks.scanSdks', { list: sdks.join(', ') }) : translate('checks.scanSub')}
      actions={<ReadStateLine r={scan} label={translate('checks.scanAgain')} />}
    >
      {scan.error && <ErrorNotice error={scan.error} keep={has} />}
      {has && card.shown.length === 0 && (
        <EmptyHint icon="shield" tone="ok">
          <strong>{translate('checks.scanClean')}</strong>
          <br />
          {translate('checks.scanCleanText')}
        </EmptyHint>
      )}
      {!has && scan.loading && !scan.error && <Skeleton lines={4} />}
      {open.length > 0 && <div className="ck-list">{open.map(riskCard)}</div>}
      {accepted.length > 0 && (
        <details className="ck-passed">
          <summary>
            <Icon name="check" /> {translate('v2ins.cAccepted', { count: accepted.length })}
          </summary>
          <div className="ck-list">{accepted.map(riskCard)}</div>
        </details>
      )}
      {has && (notes.ask > 0 || notes.changed) && (
        <ul className="note-list ck-notes" data-testid="scan-notes">
          {notes.ask > 0 && <li>{translate('checks.scanAsk', { count: notes.ask })}</li>}
          {notes.changed && (
            <li>
              <code>{translate('checks.scanWrite')}</code>
            </li>
          )}
        </ul>
      )}
    </SectionCard>
  );
}
