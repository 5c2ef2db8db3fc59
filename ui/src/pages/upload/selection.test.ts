import { describe, expect, it } from 'vitest';
import { selectPaths, withoutRun } from './selection';

describe('the upload selection after a run', () => {
  it('keeps what was added while the run went on, also a path the run had as well', () => {
    const run = selectPaths(['/a.pdf', '/b.png', '/a.pdf']);
    const added = selectPaths(['/c.pdf', '/a.pdf']);
    // The user removed the run's /b.png while it ran, then added two files.
    const current = [run[0], run[2], ...added];
    expect(withoutRun(current, run)).toEqual(added);
    expect(withoutRun(current, run)[1]).toBe(added[1]);
  });

  it('is empty when nothing was added', () => {
    const run = selectPaths(['/a.pdf', '/a.pdf']);
    expect(withoutRun(run, run)).toEqual([]);
  });
});
