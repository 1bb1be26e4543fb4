import { useCallback, useEffect, useRef, useState } from 'react';
import { writeClipboard } from './clipboard';

export type CopyState = 'idle' | 'copied' | 'error';

export const COPY_FEEDBACK_MS = 2000;

// A copy button's state: "Copied" or "Error" for 2 s after a click, then idle again.
export function useCopyFeedback(): [CopyState, (text: string) => Promise<void>] {
  const [state, setState] = useState<CopyState>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  const copy = useCallback(async (text: string) => {
    const ok = await writeClipboard(text);
    if (!mounted.current) return;
    setState(ok ? 'copied' : 'error');
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      if (mounted.current) setState('idle');
    }, COPY_FEEDBACK_MS);
  }, []);

  return [state, copy];
}
