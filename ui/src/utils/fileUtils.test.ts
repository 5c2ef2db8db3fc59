import { beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../shell/core';
import { exists, mkdir, writeTextFile } from '../shell/fs';
import { desktopDir } from '../shell/path';
import {
  getFileExtension,
  getOutputDir,
  isImageFile,
  isPdfFile,
  readImageAsBase64,
  readTextFile,
  writeOutputFile,
} from './fileUtils';

vi.mock('../shell/core', () => ({ invoke: vi.fn() }));
vi.mock('../shell/fs', () => ({ exists: vi.fn(), mkdir: vi.fn(), writeTextFile: vi.fn() }));
vi.mock('../shell/path', () => ({ desktopDir: vi.fn() }));

beforeEach(() => vi.resetAllMocks());

describe('document kinds', () => {
  // [path, extension, image, pdf]
  it.each([
    ['Scan.PDF', '.pdf', false, true],
    ['/home/u/photo.JPG', '.jpg', true, false],
    ['a.webp', '.webp', true, false],
    ['a.gif', '.gif', false, false],
    ['README', '', false, false],
    ['/home/u/v1.2/scan', '.2/scan', false, false],
    ['archive.tar.png', '.png', true, false],
  ])('%s has extension "%s"', (path, ext, image, pdf) => {
    expect(getFileExtension(path)).toBe(ext);
    expect(isImageFile(path)).toBe(image);
    expect(isPdfFile(path)).toBe(pdf);
  });
});

describe('reading documents', () => {
  it.each([
    ['/d/photo.JPG', 'data:image/jpeg;base64,QUJD'],
    ['/d/a.bmp', 'data:image/bmp;base64,QUJD'],
    ['/d/anim.gif', 'data:image/png;base64,QUJD'],
    ['/d/noext', 'data:image/png;base64,QUJD'],
  ])('%s becomes %s', async (path, url) => {
    vi.mocked(invoke).mockResolvedValueOnce('QUJD');
    expect(await readImageAsBase64(path)).toBe(url);
    expect(invoke).toHaveBeenCalledWith('read_file_base64', { path });
  });

  it('reads PDF text through the backend and passes its failure on', async () => {
    vi.mocked(invoke).mockResolvedValueOnce('发票 text').mockRejectedValueOnce('PDF error: broken');
    expect(await readTextFile('/d/a.pdf')).toBe('发票 text');
    expect(invoke).toHaveBeenCalledWith('extract_pdf_text', { path: '/d/a.pdf' });
    await expect(readTextFile('/d/b.pdf')).rejects.toBe('PDF error: broken');
  });
});

describe('export folder', () => {
  it('creates Mirel-Output on the desktop only when it is missing', async () => {
    vi.mocked(desktopDir).mockResolvedValue('/home/u/Desktop');
    vi.mocked(exists).mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    expect(await getOutputDir()).toBe('/home/u/Desktop/Mirel-Output');
    expect(await getOutputDir()).toBe('/home/u/Desktop/Mirel-Output');
    expect(mkdir).toHaveBeenCalledTimes(1);
    expect(mkdir).toHaveBeenCalledWith('/home/u/Desktop/Mirel-Output');
  });

  it('fails with the plug-in error when the folder cannot be made', async () => {
    vi.mocked(desktopDir).mockResolvedValue('/home/u/Desktop');
    vi.mocked(exists).mockResolvedValue(false);
    vi.mocked(mkdir).mockRejectedValue('No such file or directory');
    await expect(getOutputDir()).rejects.toBe('No such file or directory');
  });

  it('writes the text unchanged and yields the path', async () => {
    expect(await writeOutputFile('/o', '进项.csv', '\uFEFFa,b')).toBe('/o/进项.csv');
    expect(writeTextFile).toHaveBeenCalledWith('/o/进项.csv', '\uFEFFa,b');
  });
});
