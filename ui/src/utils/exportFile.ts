import { invoke } from '../shell/core';
import { getOutputDir, writeOutputFile } from './fileUtils';

export type ExportOutcome =
  | { kind: 'written'; path: string }
  | { kind: 'downloaded' }
  | { kind: 'failed' };

/** Offers an in-memory text as a download through a temporary link. */
export function browserDownload(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: 'text/csv;charset=utf-8' }));
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * Writes the text into the export folder and opens it with the default application;
 * when any of that fails (even after the file was written) the same text is offered as a
 * browser download instead. `onShellFailure` hears the error that caused the fallback.
 */
export async function exportFile(
  fileName: string,
  text: string,
  onShellFailure: (error: unknown) => void = () => {},
  download: (fileName: string, text: string) => void = browserDownload,
): Promise<ExportOutcome> {
  try {
    const path = await writeOutputFile(await getOutputDir(), fileName, text);
    await invoke('reveal_path', { path });
    return { kind: 'written', path };
  } catch (error) {
    onShellFailure(error);
  }
  try {
    download(fileName, text);
    return { kind: 'downloaded' };
  } catch {
    return { kind: 'failed' };
  }
}
