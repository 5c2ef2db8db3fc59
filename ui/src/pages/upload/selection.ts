/** One chosen document; the same path may be chosen twice, each its own entry. */
export interface SelectedFile {
  readonly path: string;
}

export const selectPaths = (paths: readonly string[]): SelectedFile[] => paths.map((path) => ({ path }));

/** The selection once a run has ended: the run's own entries leave it, entries added meanwhile stay. */
export function withoutRun(selection: readonly SelectedFile[], run: readonly SelectedFile[]): SelectedFile[] {
  const done = new Set(run);
  return selection.filter((entry) => !done.has(entry));
}
