// The screenshot shown while an answer is requested.
import { useEffect, useLayoutEffect, useMemo, useRef, type CSSProperties } from 'react';

// An image taken out of the page keeps its decoded bitmap (8 MB at 1920x1080) for as long as
// the element lives, which is until the script engine next collects it: pointing the element at
// an empty image as it unmounts lets WebKit drop the bitmap at once.
export const RELEASED_IMAGE = 'data:,';

type Base64Decoder = { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> };

function bytesOf(base64: string): Uint8Array<ArrayBuffer> {
  const native = (Uint8Array as unknown as Base64Decoder).fromBase64;
  if (native) return native(base64);
  const binary = atob(base64);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

// The engine hands the address of every image load to the application's process, which parses
// and copies it several times: a screenshot's data URL of 4 MB cost that process about 300 ms
// and held up the extraction call behind it. A blob address is a few bytes. Null where blobs
// are not to be had (the data URL is shown as it is).
export function blobUrlOf(src: string): string | null {
  if (typeof URL.createObjectURL !== 'function') return null;
  const head = /^data:([^;,]*);base64,/.exec(src.slice(0, 128));
  if (!head) return null;
  try {
    return URL.createObjectURL(new Blob([bytesOf(src.slice(head[0].length))], { type: head[1] }));
  } catch {
    return null;
  }
}

export function CapturedImage({ src, style }: { src: string; style: CSSProperties }) {
  const ref = useRef<HTMLImageElement>(null);
  const blob = useMemo(() => blobUrlOf(src), [src]);
  useEffect(
    () => () => {
      if (blob) URL.revokeObjectURL(blob);
    },
    [blob],
  );
  useLayoutEffect(() => {
    const img = ref.current;
    return () => {
      if (img) img.src = RELEASED_IMAGE;
    };
  }, []);
  return <img ref={ref} className="captured-image" alt="Captured screen" src={blob ?? src} style={style} />;
}
