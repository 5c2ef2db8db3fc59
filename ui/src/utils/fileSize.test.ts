import { expect, it } from 'vitest';
import { sizeText } from './fileSize';

it.each([
  [0, '0 B'],
  [1023, '1023 B'],
  [1024, '1.00 KB'],
  [1536, '1.50 KB'],
  [1048575, '1024.00 KB'],
  [1048576, '1.00 MB'],
  [5 * 1048576 + 524288, '5.50 MB'],
])('%d bytes show as %s', (bytes, text) => {
  expect(sizeText(bytes)).toBe(text);
});
