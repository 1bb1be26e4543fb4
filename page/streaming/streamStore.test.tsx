import { afterEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { cleanup, render } from '../testing/render';
import { createTextStore, useStreamedText, useStreamedValue, type TextStore } from './streamStore';

afterEach(cleanup);

const kb = (t: string) => Math.round(t.length / 1024);

describe('text store', () => {
  it('re-renders the reader of the text on each change and the reader of a derived value only when it changes', () => {
    const store = createTextStore();
    const renders = { text: 0, size: 0, parent: 0 };
    function Text({ s }: { s: TextStore }) {
      renders.text++;
      return <span>{useStreamedText(s).length}</span>;
    }
    function Size({ s }: { s: TextStore }) {
      renders.size++;
      return <b>{useStreamedValue(s, kb)}KB</b>;
    }
    function Parent() {
      renders.parent++;
      return (
        <>
          <Text s={store} />
          <Size s={store} />
        </>
      );
    }
    const r = render(<Parent />);
    const before = { ...renders };
    act(() => store.set('x'.repeat(100)));
    act(() => store.set('x'.repeat(200)));
    act(() => store.set('x'.repeat(200)));
    act(() => store.set('x'.repeat(2048)));
    expect(r.container.textContent).toBe('20482KB');
    expect(renders.parent - before.parent).toBe(0);
    expect(renders.text - before.text).toBe(3);
    expect(renders.size - before.size).toBe(1);
  });
});
