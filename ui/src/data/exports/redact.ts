// Takes secrets out of a text before it leaves the program in a report: the caller's own
// secrets, private keys, tokens, e-mail addresses, ids and key ids.
const tokenPrefixes = [
  'ghp_',
  'gho_',
  'ghu_',
  'ghs_',
  'ghr_',
  'github_pat_',
  'glpat-',
  'xoxb-',
  'xoxp-',
  'xoxa-',
  'xoxs-',
  'AKIA',
  'ASIA',
  'AIza',
  'ya29\\.',
  'sk_live_',
  'sk_test_',
  'rk_live_',
  'pk_live_',
  'sk-',
];

const prefixed = new RegExp(`(?<![A-Za-z0-9_])(?:${tokenPrefixes.join('|')})[A-Za-z0-9_\\-]{16,}`, 'g');

export function redactText(text: string, secrets: readonly string[] = []): string {
  if (typeof text !== 'string' || text === '') return typeof text === 'string' ? text : '';
  let out = text;
  const own = [...new Set(secrets.filter((s) => typeof s === 'string' && s.length >= 4))].sort((a, b) => b.length - a.length);
  for (const s of own) out = out.split(s).join('[hidden]');
  out = out.replace(/-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z0-9 ]*PRIVATE KEY-----|$)/g, '[private key hidden]');
  // Inside JSON the key text is written with escaped line breaks.
  out = out.replace(/("private_key(?:_id)?"\s*:\s*)"(?:[^"\\]|\\.)*"/g, '$1"[hidden]"');
  out = out.replace(/\beyJ[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}/g, '[token hidden]');
  out = out.replace(/[A-Za-z0-9._%+-]+@([A-Za-z0-9-]+\.)+[A-Za-z]{2,}/g, (m) =>
    /@example\.(com|org|net)$/i.test(m) ? m : '[email hidden]',
  );
  out = out.replace(/\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b/g, '[id hidden]');
  out = out.replace(/\b(?=[A-Z0-9]*[A-Z])(?=[A-Z0-9]*[0-9])[A-Z0-9]{10}\b/g, '[key id hidden]');
  out = out.replace(prefixed, '[token hidden]');
  out = out.replace(/[A-Za-z0-9+/]{40,}={0,2}/g, (m) => {
    if (!/[0-9]/.test(m) || !/[A-Za-z]/.test(m)) return m;
    if (m.includes('/') && !m.includes('+') && !m.includes('=')) return m;
    return '[token hidden]';
  });
  return out;
}
