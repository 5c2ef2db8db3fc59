import { invoke } from '../shell/core';
import { desktopDir } from '../shell/path';
import { exists, mkdir, writeTextFile } from '../shell/fs';
import { OUTPUT_DIR_NAME, SUPPORTED_IMAGE_EXTENSIONS } from '../constants';

const IMAGE_MEDIA_TYPES: Record<string, string> = {
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.png': 'image/png',
  '.bmp': 'image/bmp',
  '.webp': 'image/webp',
};

/** From the last dot of the whole argument to its end, lower-cased; '' without a dot. */
export function getFileExtension(path: string): string {
  const dot = path.lastIndexOf('.');
  return dot < 0 ? '' : path.slice(dot).toLowerCase();
}

export function isImageFile(path: string): boolean {
  return SUPPORTED_IMAGE_EXTENSIONS.includes(getFileExtension(path));
}

export function isPdfFile(path: string): boolean {
  return getFileExtension(path) === '.pdf';
}

/** The text of the PDF at the path. */
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('extract_pdf_text', { path });
}

/** The file as a data URL; unknown extensions are typed image/png. */
export async function readImageAsBase64(path: string): Promise<string> {
  const mediaType = IMAGE_MEDIA_TYPES[getFileExtension(path)] ?? 'image/png';
  const base64 = await invoke<string>('read_file_base64', { path });
  return `data:${mediaType};base64,${base64}`;
}

/** The export folder on the desktop, created (one level) when missing. */
export async function getOutputDir(): Promise<string> {
  const dir = `${await desktopDir()}/${OUTPUT_DIR_NAME}`;
  if (!(await exists(dir))) await mkdir(dir);
  return dir;
}

/** Writes the text as UTF-8, replacing any file of that name; yields the file's path. */
export async function writeOutputFile(dir: string, fileName: string, text: string): Promise<string> {
  const path = `${dir}/${fileName}`;
  await writeTextFile(path, text);
  return path;
}
