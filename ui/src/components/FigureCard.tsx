import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { Card, Statistic } from 'antd';

const MIN_FONT_PX = 12;

/**
 * One line of text in the font size it inherits, shrunk (to 12 px at the least) while it is
 * wider than its box, so that a long figure on a narrow card shows whole. The line keeps its
 * height, so fitting never resizes what the observer watches.
 */
function FitText({ text }: { text: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const fit = () => {
      el.style.fontSize = '';
      el.style.lineHeight = '';
      const overflow = el.scrollWidth / el.clientWidth;
      if (overflow <= 1) return;
      const { fontSize, lineHeight } = getComputedStyle(el);
      el.style.lineHeight = lineHeight;
      el.style.fontSize = `${Math.max(MIN_FONT_PX, Math.floor(parseFloat(fontSize) / overflow))}px`;
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(el);
    return () => observer.disconnect();
  }, [text]);
  return (
    <span ref={ref} style={{ display: 'block', whiteSpace: 'nowrap', overflow: 'hidden' }}>
      {text}
    </span>
  );
}

/** A small card with a statistic whose figure stays whole on one line; anything else below it. */
export function FigureCard({ title, text, colour, children }: { title: string; text: string; colour?: string; children?: ReactNode }) {
  return (
    <Card size="small">
      <Statistic
        title={title}
        value={text}
        formatter={() => <FitText text={text} />}
        styles={{ content: colour ? { color: colour } : {}, value: { display: 'block' } }}
      />
      {children}
    </Card>
  );
}
