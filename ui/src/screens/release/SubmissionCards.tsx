export function SubmissionSection(_props: { projectId: string; summary: Record<string, unknown> }) {
  return null;
}
