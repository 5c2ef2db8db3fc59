/** The UTC date of a moment as YYYY-MM-DD (the days of the export names and the daily fetch). */
export function utcDate(now = new Date()): string {
  return now.toISOString().slice(0, 10);
}
