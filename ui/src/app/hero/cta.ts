// The most useful next step for an app, as the hero's and the portfolio card's button.
import type { IconName } from '../../ds/icons';
import { formatShare } from '../../lib/format';
import { translate } from '../../lib/i18n';
import type { AttentionItem, ReleaseRecord } from '../shell-data';

export interface CallToAction {
  text: string;
  tab: string;
  icon: IconName;
  primary: boolean;
}

export function heroCallToAction(
  hasFolder: boolean,
  attention: readonly AttentionItem[],
  releases: readonly ReleaseRecord[],
  next: string | null | undefined,
): CallToAction {
  const bad = attention.filter((a) => a.tone === 'bad');
  if (bad.length > 0) {
    return { text: translate('pf.ctaFix', { count: bad.length }), tab: bad[0].tab || 'checks', icon: 'alertCircle', primary: true };
  }
  const version = (r: ReleaseRecord) => r.version ?? '';
  const rollout = releases.find((r) => r.phase === 'rollout' && typeof r.fraction === 'number' && r.fraction < 1);
  if (rollout) {
    return {
      text: translate('pf.ctaRollout', { share: formatShare(rollout.fraction as number) }),
      tab: 'releases',
      icon: 'rocket',
      primary: true,
    };
  }
  const approved = releases.find((r) => r.phase === 'approved');
  if (approved) return { text: translate('pf.ctaRelease', { version: version(approved) }), tab: 'releases', icon: 'rocket', primary: true };
  const draft = releases.find((r) => r.phase === 'draft' || r.phase === 'testing');
  if (draft) return { text: translate('pf.ctaSubmit', { version: version(draft) }), tab: 'releases', icon: 'send', primary: true };
  const review = releases.find((r) => r.phase === 'review' || r.phase === 'sent');
  if (review) return { text: translate('pf.ctaReview', { version: version(review) }), tab: 'releases', icon: 'clock', primary: false };
  if (attention.length > 0) {
    return { text: translate('pf.ctaWarnings', { count: attention.length }), tab: attention[0].tab || 'checks', icon: 'alert', primary: false };
  }
  if (hasFolder && !next) return { text: translate('pf.ctaUpload'), tab: 'releases', icon: 'upload', primary: false };
  return { text: translate('pf.ctaOpen'), tab: 'releases', icon: 'arrowRight', primary: false };
}
