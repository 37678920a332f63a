// A host for tests of the data layer: answers commands from handlers, records every call and
// lets a test send host events.
import type { HostEvent } from '../lib/bridge';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  handlers: Record<string, Handler>;
  emit(event: string, payload: unknown): void;
  count(cmd: string, test?: (args: Record<string, unknown>) => boolean): number;
  sidecarMethods(): string[];
  uninstall(): void;
}

export function installFakeHost(handlers: Record<string, Handler> = {}): FakeHost {
  const listeners = new Map<string, Set<(event: HostEvent) => void>>();
  const host: FakeHost = {
    calls: [],
    handlers,
    emit(event, payload) {
      listeners.get(event)?.forEach((l) => l({ event, payload }));
    },
    count(cmd, test) {
      return host.calls.filter((c) => c.cmd === cmd && (!test || test(c.args))).length;
    },
    sidecarMethods() {
      return host.calls.filter((c) => c.cmd === 'sidecar_call').map((c) => `${c.args.projectId}:${c.args.method}`);
    },
    uninstall() {
      delete window.__TIDEWARDEN_IPC__;
    },
  };
  window.__TIDEWARDEN_IPC__ = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      host.calls.push({ cmd, args });
      const handler = host.handlers[cmd];
      if (!handler) return null;
      return handler(args);
    },
    listen: async (event: string, handler: (event: HostEvent) => void) => {
      host.calls.push({ cmd: `listen:${event}`, args: {} });
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => {
        host.calls.push({ cmd: `unlisten:${event}`, args: {} });
        listeners.get(event)?.delete(handler);
      };
    },
  };
  return host;
}

/** A saved read as `cache_get` answers it. */
export function saved(data: unknown, at: string, extra: Record<string, unknown> = {}) {
  return { value: { ok: true, outcome: 'ok', exitCode: 0, data, ...extra }, at };
}

export const minutesAgo = (m: number) => new Date(Date.now() - m * 60000).toISOString().replace(/\.\d{3}Z$/, 'Z');
