import type { CSSProperties } from 'react';

/** A page fills the content area, keeps 24 px on every side and scrolls by itself. */
export const PAGE_STYLE: CSSProperties = {
  height: '100%',
  overflowY: 'auto',
  padding: 24,
  boxSizing: 'border-box',
};
