// Invoice documents and mails made at test time: a PDF with a Chinese text layer, a
// scanned PDF without one, a PNG image, and RFC 5322 messages shaped the way Chinese
// mail clients send them.
import { execFileSync } from 'node:child_process';
import { deflateSync } from 'node:zlib';

// ---- PDF ----

function buildPdf(objects, root = 1) {
  let out = '%PDF-1.7\n%\xE2\xE3\xCF\xD3\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, 'latin1'));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out, 'latin1');
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${root} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

const stream = (data, extra = '') => `<< /Length ${Buffer.byteLength(data, 'latin1')} ${extra} >>\nstream\n${data}\nendstream`;

// Glyph ids are the UTF-16 code units of the text; the ToUnicode map says so.
function toUnicodeMap() {
  // Every high byte 00..FF maps its 256 codes onto the same code points (at most 100 ranges a block).
  const ranges = Array.from({ length: 256 }, (_, i) => {
    const hi = i.toString(16).padStart(2, '0').toUpperCase();
    return `<${hi}00> <${hi}FF> <${hi}00>`;
  });
  const blocks = [];
  for (let i = 0; i < ranges.length; i += 100) {
    const part = ranges.slice(i, i + 100);
    blocks.push(`${part.length} beginbfrange\n${part.join('\n')}\nendbfrange`);
  }
  return [
    '/CIDInit /ProcSet findresource begin 12 dict begin begincmap',
    '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def',
    '/CMapName /Adobe-Identity-UCS def /CMapType 2 def',
    '1 begincodespacerange <0000> <FFFF> endcodespacerange',
    ...blocks,
    'endcmap CMapName currentdict /CMap defineresource pop end end',
  ].join('\n');
}

const utf16Hex = (text) => Buffer.from(text, 'utf16le').swap16().toString('hex').toUpperCase();

/** A one-page PDF whose text layer holds the lines (Chinese included) in a CJK font. */
export function textPdf(lines) {
  const content = lines.map((line, i) => `BT /F1 12 Tf 50 ${780 - 18 * i} Td <${utf16Hex(line)}> Tj ET`).join('\n');
  return buildPdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    stream(content),
    '<< /Type /Font /Subtype /Type0 /BaseFont /NotoSansCJKsc-Regular /Encoding /Identity-H ' +
      '/DescendantFonts [6 0 R] /ToUnicode 8 0 R >>',
    '<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NotoSansCJKsc-Regular ' +
      '/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 >>',
    '<< /Type /FontDescriptor /FontName /NotoSansCJKsc-Regular /Flags 4 /FontBBox [-1000 -300 3000 1200] ' +
      '/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 733 /StemV 80 >>',
    stream(toUnicodeMap()),
  ]);
}

/** A one-page PDF holding one grey picture and no text: a scan. */
export function scannedPdf() {
  const pixels = Buffer.alloc(64 * 64, 0).map((_, i) => (i * 7) & 0xff).toString('latin1');
  return buildPdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>',
    stream('q 400 0 0 400 100 300 cm /Im1 Do Q'),
    stream(pixels, '/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8'),
  ]);
}

// ---- PNG ----

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(4);
  head.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([head, body, crc]);
}

/** A small PNG whose tEXt chunk carries the marker (the fake model finds it in the image). */
export function png(marker) {
  const width = 8;
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(width, 4);
  ihdr.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const rows = Buffer.concat(Array.from({ length: width }, () => Buffer.from([0, ...Array(width * 3).fill(0xc8)])));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('tEXt', Buffer.from(`Comment\0${marker}`, 'latin1')),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- Mail ----

/** The text in another charset (gbk, big5...), through iconv. */
export const encodeText = (text, charset) => execFileSync('iconv', ['-f', 'UTF-8', '-t', charset], { input: text });

/** RFC 2047 base64 encoded words of the byte pieces, folded one word per line. */
export const encodedWords = (charset, pieces) =>
  pieces.map((bytes) => `=?${charset}?B?${Buffer.from(bytes).toString('base64')}?=`).join('\r\n ');

/** Splits the bytes into `n` pieces of about equal length (a character may fall across two). */
export function splitBytes(bytes, n) {
  const size = Math.ceil(bytes.length / n);
  return Array.from({ length: n }, (_, i) => bytes.subarray(i * size, (i + 1) * size)).filter((b) => b.length);
}

/**
 * A multipart message: headers as given (already encoded), a short text body, and the
 * attachments, each { headers: 'Content-Type: ...\r\nContent-Disposition: ...', bytes }.
 */
export function mail({ headers, text = '请查收附件。', attachments = [] }) {
  const boundary = '=_tavli_e2e_boundary';
  const parts = [
    `--${boundary}\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n` +
      `${Buffer.from(text).toString('base64')}\r\n`,
    ...attachments.map(
      (a) => `--${boundary}\r\n${a.headers}\r\nContent-Transfer-Encoding: base64\r\n\r\n` +
        `${a.bytes.toString('base64').replace(/.{76}/g, '$&\r\n')}\r\n`,
    ),
  ];
  return Buffer.from(
    `${headers.join('\r\n')}\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="${boundary}"\r\n\r\n` +
      `${parts.join('')}--${boundary}--\r\n`,
    'latin1',
  );
}
