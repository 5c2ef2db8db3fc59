import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../shell/core';
import { getOutputDir, writeOutputFile } from './fileUtils';
import { exportFile } from './exportFile';

vi.mock('../shell/core', () => ({ invoke: vi.fn() }));
vi.mock('./fileUtils', () => ({ getOutputDir: vi.fn(), writeOutputFile: vi.fn() }));

const dir = '/home/u/Desktop/Mirel-Output';

beforeEach(() => {
  vi.mocked(getOutputDir).mockResolvedValue(dir);
  vi.mocked(writeOutputFile).mockImplementation(async (d, name) => `${d}/${name}`);
  vi.mocked(invoke).mockResolvedValue(null);
});

describe('exportFile', () => {
  it('writes into the export folder and opens the written file', async () => {
    const download = vi.fn();
    const outcome = await exportFile('a.csv', 'text', undefined, download);
    expect(outcome).toEqual({ kind: 'written', path: `${dir}/a.csv` });
    expect(writeOutputFile).toHaveBeenCalledWith(dir, 'a.csv', 'text');
    expect(invoke).toHaveBeenCalledWith('reveal_path', { path: `${dir}/a.csv` });
    expect(download).not.toHaveBeenCalled();
  });

  it.each([
    ['the folder cannot be made', () => vi.mocked(getOutputDir).mockRejectedValue('Permission denied (os error 13)')],
    ['the write fails', () => vi.mocked(writeOutputFile).mockRejectedValue('No space left on device (os error 28)')],
    ['opening the written file fails', () => vi.mocked(invoke).mockRejectedValue('no application')],
  ])('falls back to a browser download when %s', async (_case, breakIt) => {
    breakIt();
    const download = vi.fn();
    const onShellFailure = vi.fn();
    expect(await exportFile('a.csv', 'text', onShellFailure, download)).toEqual({ kind: 'downloaded' });
    expect(download).toHaveBeenCalledWith('a.csv', 'text');
    expect(onShellFailure).toHaveBeenCalledTimes(1);
  });

  it('reports failure when the download fails as well', async () => {
    vi.mocked(invoke).mockRejectedValue('no application');
    const download = vi.fn(() => {
      throw new Error('no document');
    });
    expect(await exportFile('a.csv', 'text', undefined, download)).toEqual({ kind: 'failed' });
  });
});
