// Test builds only (index.html#ai-fix=<project id>): one finding with its "Fix with AI"
// control against the real host, so end-to-end tests can drive and photograph its panels with
// a finding of their own, apart from whatever the folder's scan reports.
import { useCallback, useState } from 'react';
import { SectionCard } from '../../ds';
import type { ScanFinding } from './ai-finding';
import { FixWithAi, type Toast } from './FixWithAi';
import { useAiFixCard } from './useAiFixCard';

const demoFinding: ScanFinding = {
  rule: 'ios-privacy-manifest',
  guideline: '5.1.1',
  store: 'apple',
  title: 'No privacy manifest',
  evidence: [{ file: 'ios/Info.plist', line: 3, text: '<key>' }],
  fix: 'Add the privacy manifest',
  skill: 'privacy-manifest',
  severity: 'high',
  aiFix: true,
};

export function AiFixDemo({ projectId }: { projectId: string }) {
  const findings = [demoFinding];
  const card = useAiFixCard(projectId, findings);
  const [toasts, setToasts] = useState<string[]>([]);
  const [rescans, setRescans] = useState(0);
  const toast: Toast = useCallback((tone, title, detail) => setToasts((t) => [...t, `${tone}: ${title}${detail ? ` (${detail})` : ''}`]), []);
  return (
    <main className="page" data-rescans={rescans}>
      <SectionCard title="Rejection risks" icon="search">
        {card.shown.map((finding) => (
          <div key={`${String(finding.rule)}|${String(finding.title)}`}>
            <p>
              <span className="ck-gl">{String(finding.guideline)}</span> {String(finding.title)}
            </p>
            <div className="ck-ai">
              <FixWithAi
                projectId={projectId}
                finding={finding}
                claude={card.claude}
                busy={card.busy}
                setBusy={card.setBusy}
                rescan={() => setRescans((n) => n + 1)}
                stillThere={card.stillThere(finding)}
                onActive={card.activeSetter(finding)}
                toast={toast}
              />
            </div>
          </div>
        ))}
        <ul className="demo-toasts">
          {toasts.map((t, i) => (
            <li key={i}>{t}</li>
          ))}
        </ul>
      </SectionCard>
    </main>
  );
}
