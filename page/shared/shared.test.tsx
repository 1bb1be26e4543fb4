import { afterEach, describe, expect, it, vi } from 'vitest';
import { blur, cleanup, fire, focus, render } from '../testing/render';
import { ErrorBoundary } from './ErrorBoundary';
import { HoverTooltip } from './HoverTooltip';
import { PlatformSupportBadge } from './PlatformSupportBadge';
import { UpdateBanner, UpdateNotice, VersionFooter } from './UpdateViews';
import { DOWNLOADS_URL } from './links';
import {
  currentLimitations,
  detectPlatform,
  hiddenHotkeyActions,
  modifierSymbol,
  platformSupportLevel,
  type Platform,
} from './platform';
import { isCodingSolution, isDesignSolution } from './solutionKind';
import { isNewerVersion, shouldShowUpdateBanner } from './version';
import type { GeneratedSolution } from '../bridge/types';

afterEach(() => {
  cleanup();
  delete window.__TINDREL__;
});

describe('isNewerVersion', () => {
  it.each([
    ['1.4.1', '1.4.2', true],
    ['v1.4.1', 'v1.5', true],
    ['1.4.1', 'v1.5', true],
    ['1.4', '1.4.1', true],
    ['1.9.9', '2.0.0', true],
    ['1.4.1', '1.4.1', false],
    ['v1.4.1', '1.4.1', false],
    ['2.0.0', '1.9.9', false],
    ['1.4.1', '1.4.1.7', false],
    ['1.4.1', '1.10.0', true],
    ['1.4.1', '1.4.x', false],
    ['1.4.1', '1.4.2-beta', false],
    ['1.4.1', '1.5.0-beta', true],
    ['1.4.1', '', false],
    ['1.4.1', 'not a version', false],
    ['', '1.0.0', false],
    ['1.4.1', 'vv1.5', false],
  ])('%s → %s newer: %s', (current, latest, newer) => {
    expect(isNewerVersion(current, latest)).toBe(newer);
  });
});

describe('shouldShowUpdateBanner', () => {
  it.each([
    ['1.4.1', '1.5.0', false, true],
    ['1.4.1', '1.5.0', true, false],
    ['0.0.0', '1.5.0', false, false],
    ['', '1.5.0', false, false],
    ['1.4.1', '', false, false],
    ['1.4.1', '1.4.1', false, false],
  ])('running %s, latest %s, dismissed %s: %s', (app, latest, dismissed, shown) => {
    expect(shouldShowUpdateBanner(app, latest, dismissed)).toBe(shown);
  });
});

describe('platform', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'linux'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120', 'windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', 'macos'],
    ['something WINDOWS and linux', 'windows'],
    ['', 'macos'],
  ])('%s is %s', (ua, platform) => {
    expect(detectPlatform(ua)).toBe(platform);
  });

  it.each([
    [
      'linux',
      'partial',
      ['Privacy Mode', 'Window Transparency', 'Solve (Window)'],
      ['transparencyUp', 'transparencyDown'],
    ],
    ['macos', 'partial', ['Privacy Mode'], []],
    ['windows', 'full', [], []],
  ] as const)('%s: %s support', (platform, level, labels, hidden) => {
    expect(platformSupportLevel(platform)).toBe(level);
    expect(currentLimitations(platform).map((l) => l.label)).toEqual(labels);
    expect([...hiddenHotkeyActions(platform)]).toEqual(hidden);
  });

  it.each([
    ['linux', ['Privacy Mode', 'Window Transparency', 'Solve (Window)', 'Hotkeys', 'Screenshots', 'Window list']],
    ['macos', ['Privacy Mode']],
    ['windows', []],
  ] as const)('a Wayland session adds its own rows on %s', (platform, labels) => {
    expect(currentLimitations(platform, true).map((l) => l.label)).toEqual(labels);
  });

  it.each([
    ['Ctrl', 'macos', '⌃'],
    ['Alt', 'macos', '⌥'],
    ['Shift', 'macos', '⇧'],
    ['Meta', 'macos', '⌘'],
    ['Cmd', 'macos', '⌘'],
    ['Q', 'macos', 'Q'],
    ['Ctrl', 'linux', 'Ctrl'],
    ['Meta', 'windows', 'Meta'],
  ] as const)('%s on %s shows %s', (name, platform, symbol) => {
    expect(modifierSymbol(name, platform)).toBe(symbol);
  });
});

describe('solution kinds', () => {
  it('tells the two answer kinds apart by their tag', () => {
    const coding = { type: 'coding' } as GeneratedSolution;
    const design = { type: 'system_design' } as GeneratedSolution;
    expect([
      isCodingSolution(coding),
      isDesignSolution(coding),
      isCodingSolution(design),
      isDesignSolution(design),
    ]).toEqual([true, false, false, true]);
  });
});

describe('HoverTooltip', () => {
  const setup = () => {
    const r = render(
      <HoverTooltip content="Explains the button">
        <button type="button">b</button>
      </HoverTooltip>,
    );
    return {
      r,
      button: r.container.querySelector('button')!,
      box: () => r.container.querySelector('[role="tooltip"]'),
    };
  };

  it('shows on keyboard focus and hides on blur, without a pointer', () => {
    const { button, box } = setup();
    expect(box()).toBeNull();
    focus(button);
    expect(box()?.textContent).toBe('Explains the button');
    blur(button);
    expect(box()).toBeNull();
  });

  it('shows while the pointer is over it', () => {
    const { r, box } = setup();
    const wrapper = r.container.firstElementChild!;
    fire(wrapper, 'mouseover');
    expect(box()).not.toBeNull();
    fire(wrapper, 'mouseout');
    expect(box()).toBeNull();
  });

  it('sits right-aligned 4px below the element, 220px wide, letting the pointer through', () => {
    const { button, box } = setup();
    focus(button);
    const s = (box() as HTMLElement).style;
    expect([s.position, s.top, s.right, s.width, s.pointerEvents]).toEqual([
      'absolute',
      'calc(100% + 4px)',
      '0px',
      '220px',
      'none',
    ]);
  });
});

describe('PlatformSupportBadge', () => {
  const tooltipOf = (platform: Platform, waylandSession = false) => {
    const r = render(<PlatformSupportBadge platform={platform} waylandSession={waylandSession} />);
    const button = r.container.querySelector('button')!;
    focus(button);
    return {
      label: button.getAttribute('aria-label'),
      icon: button.querySelector('svg')!.getAttribute('data-icon'),
      lines: [...r.container.querySelectorAll('[role="tooltip"] > span > span')].map((s) => s.textContent),
    };
  };

  it.each([
    [
      'windows',
      'check',
      ['All features on Windows:', 'Window Transparency: Full support', 'Privacy Mode: OS-level anti-capture.'],
    ],
    [
      'linux',
      'warning',
      [
        'Partial features on Linux:',
        'Privacy Mode: Overlay only — does not prevent all capture methods',
        'Window Transparency: Disabled on Linux (WebKitGTK repaint bug)',
        'Solve (Window): Only lists windows on the current workspace — switch workspaces before capturing',
        '✓ Use Windows for full support',
      ],
    ],
    [
      'macos',
      'warning',
      [
        'Partial features on macOS:',
        'Privacy Mode: Overlay only — does not prevent all capture methods',
        '✓ Use Windows for full support',
      ],
    ],
  ] as const)('on %s shows the %s icon and its lines', (platform, icon, lines) => {
    expect(tooltipOf(platform)).toEqual({ label: 'Platform feature support', icon, lines });
  });

  it('in a Wayland session lists what the session cannot do', () => {
    expect(tooltipOf('linux', true).lines.slice(4)).toEqual([
      "Hotkeys: In a Wayland session through the desktop's global shortcuts where it offers them (KDE Plasma, GNOME 48), else only while the overlay has the focus",
      "Screenshots: In a Wayland session from the desktop's Screenshot portal — allow it when the desktop asks",
      "Window list: In a Wayland session only XWayland's windows — capture native ones with the whole screen",
      '✓ Use Windows for full support',
    ]);
  });
});

describe('version notices', () => {
  const installCore = () => {
    const invoke = vi.fn(async () => null);
    window.__TINDREL__ = { invoke, listen: vi.fn() };
    return invoke;
  };

  it('the banner reads the latest version, opens the downloads page and can be dismissed', () => {
    const invoke = installCore();
    const onDismiss = vi.fn();
    const r = render(<UpdateBanner appVersion="1.4.1" latestVersion="1.5.0" dismissed={false} onDismiss={onDismiss} />);
    const status = r.container.querySelector('[role="status"]')!;
    expect(status.querySelector('span')!.textContent).toBe('Update available: v1.5.0 · Download');
    const link = status.querySelector('a')!;
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: DOWNLOADS_URL });
    fire(status.querySelector('button[aria-label="Dismiss update notification"]')!, 'click');
    expect(onDismiss).toHaveBeenCalledOnce();
    r.rerender(<UpdateBanner appVersion="1.4.1" latestVersion="1.5.0" dismissed onDismiss={onDismiss} />);
    expect(r.container.textContent).toBe('');
  });

  it('the panels compare versions even when the banner would stay hidden', () => {
    const r = render(
      <>
        <UpdateBanner appVersion="0.0.0" latestVersion="1.5.0" dismissed={false} onDismiss={() => {}} />
        <UpdateNotice appVersion="0.0.0" latestVersion="1.5.0" />
      </>,
    );
    expect(r.container.querySelector('[role="status"]')).toBeNull();
    expect(r.container.textContent).toBe('⚠v0.0.0 → v1.5.0 available · Download');
  });

  it.each([
    ['1.4.1', '1.5.0', '⚠ v1.4.1 → v1.5.0', '0.8'],
    ['1.4.1', '1.4.1', 'v1.4.1', '0.5'],
    ['1.4.1', '', 'v1.4.1', '0.5'],
    ['v1.4.1', 'v1.5', '⚠ v1.4.1 → v1.5', '0.8'],
  ])('the footer of %s with latest "%s" reads "%s"', (app, latest, text, opacity) => {
    const invoke = installCore();
    const r = render(<VersionFooter appVersion={app} latestVersion={latest} />);
    const line = r.container.querySelector('button')!;
    expect([line.textContent, line.style.opacity, line.title]).toEqual([text, opacity, 'Open downloads page']);
    fire(line, 'click');
    expect(invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: DOWNLOADS_URL });
  });

  it('a version written with a leading "v" is printed with one "v" only', () => {
    const r = render(
      <>
        <UpdateBanner appVersion="v1.4.1" latestVersion="v1.5" dismissed={false} onDismiss={() => {}} />
        <UpdateNotice appVersion="v1.4.1" latestVersion="v1.5" />
      </>,
    );
    expect(r.container.querySelector('[role="status"] span')!.textContent).toBe('Update available: v1.5 · Download');
    expect(r.container.textContent).toContain('⚠v1.4.1 → v1.5 available · Download');
    expect(r.container.textContent).not.toContain('vv');
  });

  it('the footer shows nothing without a running version, the notice nothing for an equal one', () => {
    const r = render(
      <>
        <VersionFooter appVersion="" latestVersion="1.5.0" />
        <UpdateNotice appVersion="1.4.1" latestVersion="1.4.1" />
      </>,
    );
    expect(r.container.innerHTML).toBe('');
  });
});

describe('ErrorBoundary', () => {
  let broken = true;
  function Fragile({ label }: { label: string }) {
    if (broken) throw new Error(`cannot draw ${label}`);
    return <span className="drawn">{label}</span>;
  }
  const silence = () => vi.spyOn(console, 'error').mockImplementation(() => {});

  it.each([
    ['an Error', new Error('bad record'), 'bad record'],
    ['a thrown text', 'plain text', 'plain text'],
  ])('shows "Something went wrong" with the text of %s', (_name, thrown, text) => {
    const quiet = silence();
    const Throws = () => {
      throw thrown;
    };
    const r = render(
      <ErrorBoundary>
        <Throws />
      </ErrorBoundary>,
    );
    const alert = r.container.querySelector('[role="alert"]')!;
    expect(alert.textContent).toBe(`Something went wrong${text}Reset`);
    quiet.mockRestore();
  });

  it('Reset runs its handler and draws the children again', () => {
    const quiet = silence();
    broken = true;
    const onReset = vi.fn(() => {
      broken = false;
    });
    const r = render(
      <ErrorBoundary onReset={onReset}>
        <Fragile label="answer" />
      </ErrorBoundary>,
    );
    expect(r.container.textContent).toContain('cannot draw answer');
    fire(r.container.querySelector('button')!, 'click');
    expect(onReset).toHaveBeenCalledOnce();
    expect(r.container.querySelector('.drawn')!.textContent).toBe('answer');
    quiet.mockRestore();
  });

  it('a new reset key draws the children again without Reset', () => {
    const quiet = silence();
    broken = true;
    const r = render(
      <ErrorBoundary resetKey={1}>
        <Fragile label="one" />
      </ErrorBoundary>,
    );
    expect(r.container.querySelector('[role="alert"]')).not.toBeNull();
    broken = false;
    r.rerender(
      <ErrorBoundary resetKey={2}>
        <Fragile label="two" />
      </ErrorBoundary>,
    );
    expect(r.container.querySelector('.drawn')!.textContent).toBe('two');
    quiet.mockRestore();
  });
});
