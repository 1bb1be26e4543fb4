// Themes and appearance: the variables each theme sets, the window opacity, the mode colours
// and the text scale, read as computed styles of the built page.
import assert from 'node:assert/strict';
import { readPng } from '../../e2e/png.mjs';
import { open, test } from '../harness.mjs';

const PALETTE_VARS = ['--theme-bg', '--theme-text', '--theme-accent', '--theme-danger'];

// Reads computed colours of a probe styled with the given variables, under the given root setup.
function probe(page, setup) {
  return page.evaluate(
    ({ setup, vars }) => {
      const root = document.documentElement;
      root.removeAttribute('data-theme');
      root.removeAttribute('data-mode');
      root.style.removeProperty('--bg-opacity');
      root.style.fontSize = '';
      if (setup.theme !== undefined) root.setAttribute('data-theme', setup.theme);
      if (setup.mode !== undefined) root.setAttribute('data-mode', setup.mode);
      if (setup.opacity !== undefined) root.style.setProperty('--bg-opacity', String(setup.opacity));
      if (setup.fontSize !== undefined) root.style.fontSize = setup.fontSize;
      let el = document.getElementById('theme-probe');
      if (!el) {
        el = document.createElement('div');
        el.id = 'theme-probe';
        document.body.append(el);
      }
      const read = (css) => {
        el.style.cssText = css;
        return getComputedStyle(el);
      };
      const out = {};
      for (const v of vars) out[v] = read(`color: var(${v})`).color;
      const box = read(
        'background: var(--bg-secondary-effective); color: var(--theme-text); border: 1px solid var(--theme-border)',
      );
      out.panel = { background: box.backgroundColor, color: box.color, border: box.borderTopColor };
      out.page = getComputedStyle(document.body).backgroundColor;
      out.onSemantic = read('color: var(--theme-on-semantic)').color;
      out.codeIcon = read('color: var(--icon-code-color)').color;
      out.systemIcon = read('color: var(--icon-system-color)').color;
      out.modePrimary = read('color: var(--mode-primary)').color;
      out.fsBase = parseFloat(read('font-size: var(--fs-base)').fontSize);
      const panel = document.createElement('div');
      panel.className = 'settings-panel';
      document.body.append(panel);
      out.panelWidth = panel.getBoundingClientRect().width;
      panel.remove();
      return out;
    },
    { setup, vars: PALETTE_VARS },
  );
}

const rgb = (hex) => {
  const n = parseInt(hex.slice(1), 16);
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
};

// A computed colour as "rgb(r, g, b)" when opaque; color-mix results come back as color(srgb …).
function norm(colour) {
  const srgb = /^color\(srgb ([\d.e-]+) ([\d.e-]+) ([\d.e-]+)(?: \/ ([\d.]+))?\)$/.exec(colour);
  if (!srgb) return colour;
  const [r, g, b] = srgb.slice(1, 4).map((c) => Math.round(Number(c) * 255));
  const a = srgb[4] === undefined ? 1 : Number(srgb[4]);
  return a === 1 ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${a})`;
}

// The alpha of a computed colour: rgb() is opaque; rgba() and color(… / a) carry it.
function alpha(colour) {
  const m = /\/\s*([\d.]+)\)$/.exec(colour) ?? /^rgba\([^,]+,[^,]+,[^,]+,\s*([\d.]+)\)$/.exec(colour);
  return m ? Number(m[1]) : 1;
}

export default async function themes(r) {
  const app = await open(r);
  try {
    await test('two themes colour the page differently, each with its own palette', async () => {
      const dark = await probe(app.page, { theme: 'GitHubDark' });
      const paper = await probe(app.page, { theme: 'Paper' });
      assert.deepEqual(
        [dark['--theme-bg'], dark['--theme-text'], dark['--theme-accent'], norm(dark.page)],
        [rgb('#0d1117'), rgb('#e6edf3'), rgb('#58a6ff'), rgb('#0d1117')],
      );
      assert.deepEqual(
        [paper['--theme-bg'], paper['--theme-text'], paper['--theme-accent'], norm(paper.page)],
        [rgb('#fafafa'), rgb('#212121'), rgb('#651fff'), rgb('#fafafa')],
      );
    });

    await test('every theme name selects a block of its own', async () => {
      const names = [
        'GruvboxSoft',
        'MonokaiPro',
        'Dracula',
        'OneDarkPro',
        'Nord',
        'GitHubDark',
        'TokyoNight',
        'NativeDark',
        'Catppuccin',
        'SolarizedLight',
        'GruvboxLight',
        'GitHubLight',
        'OneLight',
        'NordLight',
        'MacOSLight',
        'FluentLight',
        'Paper',
        'QuietLight',
        'HighContrastDark',
        'HighContrastLight',
        'HighContrastYellow',
        'Grayscale',
      ];
      const seen = new Set();
      for (const theme of names) {
        const p = await probe(app.page, { theme });
        seen.add(PALETTE_VARS.map((v) => p[v]).join(' ') + p.panel.background);
      }
      assert.equal(seen.size, names.length);
    });

    await test('without a theme, or with an unknown one, the root block (Gruvbox Soft) holds', async () => {
      for (const setup of [{}, { theme: 'NoSuchTheme' }]) {
        const p = await probe(app.page, setup);
        assert.deepEqual(
          [p['--theme-bg'], p['--theme-accent']],
          [rgb('#32302f'), rgb('#83a598')],
          JSON.stringify(setup),
        );
      }
    });

    await test('text on fills is white in light themes and the background colour in the others', async () => {
      assert.equal((await probe(app.page, { theme: 'Paper' })).onSemantic, rgb('#ffffff'));
      assert.equal((await probe(app.page, { theme: 'HighContrastLight' })).onSemantic, rgb('#ffffff'));
      assert.equal((await probe(app.page, { theme: 'Nord' })).onSemantic, rgb('#2e3440'));
      const g = await probe(app.page, { theme: 'Grayscale' });
      assert.deepEqual(
        [g.modePrimary, g['--theme-accent'], g['--theme-danger'], g.onSemantic],
        [rgb('#ffffff'), rgb('#ffffff'), rgb('#ffffff'), rgb('#000000')],
      );
    });

    await test('--bg-opacity 0.3 makes backgrounds translucent while text and borders stay opaque', async () => {
      const p = await probe(app.page, { theme: 'Nord', opacity: 0.3 });
      assert.ok(Math.abs(alpha(p.panel.background) - 0.3) < 0.01, p.panel.background);
      assert.ok(Math.abs(alpha(p.page) - 0.3) < 0.01, p.page);
      assert.equal(p.panel.color, rgb('#eceff4'));
      assert.equal(p.panel.border, rgb('#434c5e'));
      const opaque = await probe(app.page, { theme: 'Nord' });
      assert.equal(norm(opaque.panel.background), rgb('#3b4252'));
    });

    await test('data-mode decides which half of the mark carries the accent', async () => {
      const cases = [
        [undefined, '#58a6ff', '#8b949e'],
        ['coding', '#58a6ff', '#8b949e'],
        ['system-design', '#8b949e', '#58a6ff'],
      ];
      for (const [mode, code, system] of cases) {
        const p = await probe(app.page, { theme: 'GitHubDark', mode });
        assert.deepEqual([p.codeIcon, p.systemIcon], [rgb(code), rgb(system)], String(mode));
        assert.equal(p.modePrimary, rgb('#58a6ff'));
      }
    });

    await test('text sizes follow the root font size; the panel width does not', async () => {
      const normal = await probe(app.page, { theme: 'Paper' });
      const scaled = await probe(app.page, { theme: 'Paper', fontSize: '150%' });
      assert.ok(Math.abs(scaled.fsBase - normal.fsBase * 1.5) < 0.05, `${normal.fsBase} → ${scaled.fsBase}`);
      assert.equal(normal.panelWidth, 450); // 90 % of the 500px window
      assert.equal(scaled.panelWidth, normal.panelWidth);
    });

    // The frame's glow is painted from gradients rather than blurred: side by side with the two
    // blurred inset shadows it stands for, over the same black, the two pictures agree.
    await test("the window frame's glow looks as the two blurred inner shadows it stands for", async () => {
      for (const [modifier, colour] of [
        ['workflow-border--solution', 'var(--theme-success)'],
        ['workflow-border--locked', 'var(--theme-danger)'],
      ]) {
        await app.page.evaluate(
          ({ modifier, colour }) => {
            document.getElementById('glow-probe')?.remove();
            const host = document.createElement('div');
            host.id = 'glow-probe';
            host.style.cssText = 'position: fixed; inset: 0; z-index: 100000; background: #000';
            const place = 'position: absolute; top: 10px; width: 220px; height: 160px; background-color: #000;';
            const drawn = document.createElement('div');
            drawn.className = `workflow-border ${modifier}`;
            drawn.style.cssText = `${place} left: 10px`;
            const blurred = document.createElement('div');
            blurred.style.cssText = `${place} left: 250px; outline: 5px solid ${colour}; outline-offset: -7px; box-shadow: inset 0 0 25px 5px color-mix(in srgb, ${colour} 50%, transparent), inset 0 0 50px 25px color-mix(in srgb, ${colour} 25%, transparent)`;
            host.append(drawn, blurred);
            document.body.append(host);
          },
          { modifier, colour },
        );
        const shot = readPng(
          (await app.page.screenshot({ clip: { x: 0, y: 0, width: 480, height: 180 } })).toString('base64'),
        );
        const at = (x, y) => {
          const i = (y * shot.width + x) * shot.channels;
          return [shot.pixels[i], shot.pixels[i + 1], shot.pixels[i + 2]];
        };
        // Along the edges the two agree closely; in the corners, where two edges' light adds up,
        // the drawn glow is a little brighter than the blur.
        const edges = { sum: 0, n: 0, worst: 0 };
        const corners = { sum: 0, n: 0, worst: 0 };
        let lit = 0;
        for (let y = 0; y < 160; y++) {
          for (let x = 0; x < 220; x++) {
            const a = at(10 + x, 10 + y);
            const b = at(250 + x, 10 + y);
            const corner = (x < 75 || x >= 145) && (y < 75 || y >= 85);
            const part = corner ? corners : edges;
            for (let c = 0; c < 3; c++) {
              const d = Math.abs(a[c] - b[c]);
              part.sum += d;
              part.n++;
              part.worst = Math.max(part.worst, d);
            }
            if (Math.max(...a) > 20) lit++;
          }
        }
        const say = (p) => `mean difference ${(p.sum / p.n).toFixed(2)}, largest ${p.worst}`;
        assert.ok(lit > 160 * 220 * 0.3, `${modifier}: the glow is drawn (${lit} lit pixels)`);
        assert.ok(edges.sum / edges.n < 1.4 && edges.worst < 8, `${modifier}, edges: ${say(edges)}`);
        assert.ok(corners.sum / corners.n < 4 && corners.worst < 40, `${modifier}, corners: ${say(corners)}`);
      }
      await app.page.evaluate(() => document.getElementById('glow-probe')?.remove());
    });
  } finally {
    await app.close();
  }
}
