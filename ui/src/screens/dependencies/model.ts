// The Dependencies screen's data: the sidecar's tool list, the host's `ToolInfo` entries, and
// the state of running downloads, with the pure rules the screen and the welcome step share.
import type { IconName } from '../../ds';
import type { Tone } from '../../ds';
import type { ToolDownload } from '../../lib/host-api';

export interface SystemTool {
  id: string;
  name: string;
  found: boolean;
  status?: string;
  required?: string;
  source?: string;
  version?: string;
  usedFor?: string;
  path?: string;
  install?: { kind: 'download' | 'link' | string; url?: string };
}

export interface AndroidSdkInfo {
  path?: string;
  source: string;
  checked: string[];
}

export interface ToolsReport {
  tools: SystemTool[];
  androidSdk?: AndroidSdkInfo;
}

export interface ToolInfo {
  tool: 'ffmpeg' | 'chrome';
  available: boolean;
  version: string | null;
  size: number | null;
  license: string;
  licenseUrl: string;
  source: string;
  installed: boolean;
  folder: string;
}

export interface ToolDownloadState {
  job: string;
  stage: string;
  received: number;
  total: number | null;
}

export type RunningDownloads = Partial<Record<'ffmpeg' | 'chrome', ToolDownloadState>>;

export const toolIcons: Readonly<Record<string, IconName>> = {
  ffmpeg: 'image',
  ffprobe: 'search',
  chrome: 'globe',
  xcode: 'terminal',
  simctl: 'phone',
  adb: 'phone',
  git: 'layers',
};

export const iconOfTool = (id: string): IconName => toolIcons[id] ?? 'package';

export const displayName = (tool: string): string => (tool === 'chrome' ? 'Chrome for Testing' : 'ffmpeg');

export const terminalCommands = ['tidewarden doctor', 'bun add -d playwright', 'brew install ffmpeg'] as const;

export const androidStudioPage = 'https://developer.android.com/studio';

/** The text key, its values and the tone of a tool's status chip. */
export function toolStatus(tool: SystemTool): { key: string; values?: Record<string, string>; tone: Tone } {
  if (!tool.found) return { key: 'deps.missing', tone: 'warn' };
  if (tool.status === 'outdated') return { key: 'deps.outdated', values: { version: tool.required ?? '' }, tone: 'warn' };
  if (tool.source === 'app') return { key: 'deps.appCopy', tone: 'accent' };
  return { key: 'deps.installed', tone: 'ok' };
}

/** The `ToolInfo` a row offers: only for tools installed by download, ffprobe taking ffmpeg's. */
export function infoForRow(tool: SystemTool, infos: readonly ToolInfo[]): ToolInfo | undefined {
  if (tool.install?.kind !== 'download') return undefined;
  const wanted = tool.id === 'ffprobe' ? 'ffmpeg' : tool.id;
  return infos.find((info) => info.tool === wanted);
}

/** The downloads with one event applied; events of jobs not running change nothing. */
export function applyDownloadEvent(running: RunningDownloads, event: ToolDownload): RunningDownloads {
  for (const [tool, state] of Object.entries(running) as ['ffmpeg' | 'chrome', ToolDownloadState][]) {
    if (state && state.job === event.job) {
      return { ...running, [tool]: { ...state, stage: event.stage, received: event.received, total: event.total ?? null } };
    }
  }
  return running;
}

/** The filled share of a download's bar, or null for an indeterminate one. */
export function downloadShare(state: ToolDownloadState): number | null {
  return state.total !== null && state.total > 0 ? Math.min(1, state.received / state.total) : null;
}

/** Every occurrence of the home folder (as a whole folder, not a name's beginning) as "~". */
export function shortenHome(path: string, home: string | null | undefined): string {
  if (!home) return path;
  const trimmed = home.replace(/\/+$/u, '');
  if (trimmed === '') return path;
  const escaped = trimmed.replace(/[.*+?^${}()|[\]\\]/gu, '\\$&');
  return path.replace(new RegExp(`${escaped}(?=/|$)`, 'gu'), '~');
}

/** Tools found / all, and the number missing or outdated. */
export function toolCounts(tools: readonly SystemTool[]): { found: number; total: number; needs: number } {
  const found = tools.filter((t) => t.found).length;
  const needs = tools.filter((t) => !t.found || t.status === 'outdated').length;
  return { found, total: tools.length, needs };
}

/** The welcome step is done when the list is known and every ffmpeg or chrome entry is found. */
export function localToolsDone(tools: readonly SystemTool[]): boolean {
  return tools.length > 0 && tools.filter((t) => t.id === 'ffmpeg' || t.id === 'chrome').every((t) => t.found);
}
