// The card window's host interface, shared by the main page (which pushes snapshots) and the
// card page (which reads them and asks the host for everything it wants done).
import { insideShell, invoke, listen, type Unlisten } from './bridge';

export { insideShell };

/**
 * Listens to a host event and answers a stop function at once; a stop called before the
 * listening is in place ends it as soon as it is.
 */
function subscribe<T>(event: string, handler: (payload: T) => void): () => void {
  let stopped = false;
  let unlisten: Unlisten | null = null;
  listen<T>(event, (record) => handler(record.payload)).then(
    (stop) => {
      if (stopped) {
        try {
          stop();
        } catch {
          // nothing to do
        }
      } else {
        unlisten = stop;
      }
    },
    () => {},
  );
  return () => {
    if (stopped) return;
    stopped = true;
    if (unlisten) {
      try {
        unlisten();
      } catch {
        // nothing to do
      }
    }
  };
}

export const cardHost = {
  push: (snapshot: unknown): Promise<unknown> => invoke('card_snapshot', { snapshot }),
  onRequest: (handler: () => void): (() => void) => subscribe('card-request', () => handler()),
  get: (): Promise<unknown> => invoke('card_get'),
  onSnapshot: (handler: (snapshot: unknown) => void): (() => void) => subscribe('card-snapshot', handler),
  onShown: (handler: () => void): (() => void) => subscribe('card-shown', () => handler()),
  action: (name: string, arg?: string | null): Promise<void> =>
    invoke('card_action', { action: name, arg: arg ?? null }).then(
      () => undefined,
      () => undefined,
    ),
};

export type CardHost = typeof cardHost;

/** Kept for callers that only read the snapshot. */
export function cardGet(): Promise<unknown> {
  return cardHost.get();
}
