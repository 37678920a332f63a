// The AI fix state that the "Rejection risks" card (ChecksScan) shares between its
// findings: whether the agent is installed, the one run at a time, and the finding whose
// run is on screen.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { hostApi } from '../../lib/host-api';
import { isAiFixable, sameFinding, shownFindings, toAiFinding, type AiFixInfo, type ScanFinding } from './ai-finding';

export interface AiFixCard {
  /** null until the probe has answered. */
  claude: boolean | null;
  busy: boolean;
  setBusy: (busy: boolean) => void;
  /** The scan's findings, plus the active one when the scan dropped it. */
  shown: ScanFinding[];
  /** For FixWithAi's `onActive`. */
  activeSetter: (finding: ScanFinding) => (active: boolean) => void;
  /** For FixWithAi's `stillThere`. */
  stillThere: (finding: ScanFinding) => boolean;
}

export function useAiFixCard(projectId: string, findings: readonly ScanFinding[]): AiFixCard {
  const [claude, setClaude] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const [active, setActive] = useState<ScanFinding | null>(null);
  const probing = useRef(false);

  // Asks the host once, with the first finding the AI may take, whether the agent is there.
  const probe = findings.find(isAiFixable);
  useEffect(() => {
    if (!probe || claude !== null || probing.current) return;
    probing.current = true;
    hostApi.aiFixInfo<AiFixInfo>(projectId, toAiFinding(probe)).then(
      (info) => setClaude(info?.claude === true),
      () => setClaude(false),
    );
  }, [probe, claude, projectId]);

  const shown = useMemo(() => shownFindings(findings, active), [findings, active]);
  const activeSetter = useCallback(
    (finding: ScanFinding) => (on: boolean) =>
      setActive((current) => (on ? finding : current && sameFinding(current, finding) ? null : current)),
    [],
  );
  const stillThere = useCallback((finding: ScanFinding) => findings.some((f) => sameFinding(f, finding)), [findings]);
  return { claude, busy, setBusy, shown, activeSetter, stillThere };
}
