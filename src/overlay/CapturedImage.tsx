// The screenshot shown while an answer is requested.
import { useLayoutEffect, useRef, type CSSProperties } from 'react';

// An image taken out of the page keeps its decoded bitmap (8 MB at 1920x1080) for as long as
// the element lives, which is until the script engine next collects it: pointing the element at
// an empty image as it unmounts lets WebKit drop the bitmap at once.
export const RELEASED_IMAGE = 'data:,';

export function CapturedImage({ src, style }: { src: string; style: CSSProperties }) {
  const ref = useRef<HTMLImageElement>(null);
  useLayoutEffect(() => {
    const img = ref.current;
    return () => {
      if (img) img.src = RELEASED_IMAGE;
    };
  }, []);
  return <img ref={ref} className="captured-image" alt="Captured screen" src={src} style={style} />;
}
