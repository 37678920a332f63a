// Page side of the host bridge. The host injects one frozen object,
// `window.__TIDEWARDEN_IPC__`, before any page script runs; nothing else reaches the host.

export type HostEvent<T = unknown> = { event: string; payload: T };
export type Unlisten = () => void;

interface IpcEntry {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __TIDEWARDEN_IPC__?: IpcEntry;
  }
}

export function ipc(): IpcEntry | undefined {
  return typeof window === 'undefined' ? undefined : window.__TIDEWARDEN_IPC__;
}

/** True when the page runs inside the program's window shell. */
export function insideShell(): boolean {
  return ipc() !== undefined;
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const entry = ipc();
  if (!entry) return Promise.reject('the host bridge is not available');
  return entry.invoke(cmd, args) as Promise<T>;
}

export function listen<T = unknown>(
  event: string,
  handler: (event: HostEvent<T>) => void,
): Promise<Unlisten> {
  const entry = ipc();
  if (!entry) return Promise.reject('the host bridge is not available');
  return entry.listen(event, handler as (event: HostEvent) => void);
}
