// The Turkish dictionary, in its own file of the built page: a page shown in English never
// loads it. Unit tests get it at once instead (turkish-eager.ts, see vite.config.ts).
export const turkish: Record<string, string> | (() => Promise<Record<string, string>>) = () =>
  import('./tr').then((m) => m.tr);
