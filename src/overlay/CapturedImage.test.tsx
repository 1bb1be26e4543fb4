import { describe, expect, it } from 'vitest';
import { mount } from '../render/testRoot';
import { CapturedImage, RELEASED_IMAGE } from './CapturedImage';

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
