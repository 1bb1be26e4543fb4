import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '../render/testRoot';
import { CapturedImage, RELEASED_IMAGE, blobUrlOf } from './CapturedImage';

const SHOT = 'data:image/png;base64,iVBORw0KGgo=';

describe('CapturedImage', () => {
  it('shows the capture while mounted and lets go of it once unmounted', async () => {
    const view = await mount(<CapturedImage src={SHOT} style={{}} />);
    const img = view.container.querySelector('img.captured-image') as HTMLImageElement;
    expect(img.getAttribute('src')).toBe(SHOT);
    await view.rerender(<CapturedImage src={`${SHOT}AA`} style={{}} />);
    expect(view.container.querySelector('img')).toBe(img);
    expect(img.getAttribute('src')).toBe(`${SHOT}AA`);
    await view.unmount();
    expect(img.getAttribute('src')).toBe(RELEASED_IMAGE);
  });
});

function bytesOf(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.readAsArrayBuffer(blob);
  });
}

// Blob addresses as the engine gives them, recorded (the test DOM has none of its own).
function fakeBlobUrls() {
  const made: Blob[] = [];
  const revoked: string[] = [];
  Object.defineProperty(URL, 'createObjectURL', {
    configurable: true,
    value: (b: Blob) => `blob:app/${made.push(b)}`,
  });
  Object.defineProperty(URL, 'revokeObjectURL', { configurable: true, value: (u: string) => revoked.push(u) });
  return { made, revoked };
}

describe('CapturedImage by a blob address', () => {
  afterEach(() => {
    delete (URL as { createObjectURL?: unknown }).createObjectURL;
    delete (URL as { revokeObjectURL?: unknown }).revokeObjectURL;
  });

  it('carries the decoded picture under a short address, given up when the picture changes or goes', async () => {
    const { made, revoked } = fakeBlobUrls();
    const view = await mount(<CapturedImage src={SHOT} style={{}} />);
    const img = view.container.querySelector('img.captured-image') as HTMLImageElement;
    expect(img.getAttribute('src')).toBe('blob:app/1');
    expect(made[0].type).toBe('image/png');
    expect([...(await bytesOf(made[0]))]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    await view.rerender(<CapturedImage src="data:image/png;base64,AAAA" style={{}} />);
    expect(img.getAttribute('src')).toBe('blob:app/2');
    expect(revoked).toEqual(['blob:app/1']);
    await view.unmount();
    expect(img.getAttribute('src')).toBe(RELEASED_IMAGE);
    expect(revoked).toEqual(['blob:app/1', 'blob:app/2']);
  });

  it.each([
    ['not Base64', 'data:image/png,abc'],
    ['broken Base64', 'data:image/png;base64,iVBO=RW0'],
    ['no data URL', 'https://example.invalid/shot.png'],
  ])('leaves a source that is %s as it is', (_, src) => {
    fakeBlobUrls();
    expect(blobUrlOf(src)).toBeNull();
  });
});
