import { describe, expect, it, vi } from 'vitest';
import {
  MAX_DIAGRAM_NODES,
  detectDiagramSource,
  diagramSize,
  isDiagramComplete,
  isDiagramTooLarge,
  setDiagramDirection,
  splitDiagramContent,
  stripDiagramDirectives,
} from './source';
import { formatBreakLabels, normaliseNodeLabels } from './labels';
import { applyNodeShapes, classifyNode } from './shapes';
import { currentThemeColours, hexWithAlpha, readThemeColours, type ThemeColours } from './colours';
import { prepareDiagramSource } from './prepare';
import { applyLayoutStyle, mountSvg, postprocessDiagramSvg } from './svg';

const colours: ThemeColours = {
  bg: '#000000',
  bgSecondary: '#111111',
  bgHighlight: '#222222',
  surface: '#333333',
  text: '#eeeeee',
  textSecondary: '#aaaaaa',
  accent: '#0000ff',
  border: '#444444',
  success: '#00ff00',
  info: '#00ffff',
  warning: '#ffaa00',
  danger: '#ff0000',
  onSemantic: '#000000',
};

describe('splitDiagramContent', () => {
  it.each([
    ['a bare flowchart', 'flowchart LR\nA-->B', { mermaidCode: 'flowchart LR\nA-->B', asciiContent: '' }],
    [
      'source, separator, text art',
      'graph TD\nA-->B\n\n  --- ascii   Diagram ---  \n\n[A] -> [B]\n',
      { mermaidCode: 'graph TD\nA-->B', asciiContent: '[A] -> [B]' },
    ],
    [
      'separator with no source before it',
      'notes\n---ASCII DIAGRAM---\n+--+',
      { mermaidCode: '', asciiContent: '+--+' },
    ],
    [
      'a fenced block with text around it',
      'Before\n```mermaid\ngraph TD\nA-->B\n```\nAfter',
      { mermaidCode: 'graph TD\nA-->B', asciiContent: 'Before\n\nAfter' },
    ],
    ['text art only', '  +---+\n  | A |\n  +---+ ', { mermaidCode: '', asciiContent: '+---+\n  | A |\n  +---+' }],
    // The renderer never sees an init directive: such a body is shown as text art.
    [
      'a body that begins with an init directive',
      '%%{init: {"themeCSS": "*{display:none}"}}%%\ngraph TD\nA-->B',
      { mermaidCode: '', asciiContent: '%%{init: {"themeCSS": "*{display:none}"}}%%\ngraph TD\nA-->B' },
    ],
  ])('%s', (_name, text, expected) => {
    expect(splitDiagramContent(text)).toEqual(expected);
  });
});

describe('detectDiagramSource', () => {
  it.each([
    ['graph TD\nA-->B', 'graph TD\nA-->B'],
    ['graph\nA-->B', 'graph\nA-->B'],
    ['  flowchart LR\nA', 'flowchart LR\nA'],
    ['sequenceDiagram\nA->>B: hi', 'sequenceDiagram\nA->>B: hi'],
    ['erDiagram\nUSER ||--o{ ORDER : places', 'erDiagram\nUSER ||--o{ ORDER : places'],
    ['graphs are nice', ''],
    ['Flowchart LR', ''],
    ['x\n```mermaid\npie\n"a": 1\n```', 'pie\n"a": 1'],
  ])('%j → %j', (text, source) => {
    expect(detectDiagramSource(text)).toBe(source);
  });
});

describe('isDiagramComplete', () => {
  it.each([
    ['graph TD\nA-->B', true],
    ['graph TD\nA-->', false],
    ['graph TD\nA --> \n\n', false],
    ['graph TD\nA --|', false],
    ['graph TD\nA <-->', false],
    ['graph TD\nA-->|label|', false],
    ['graph TD\nA[Web', false],
    ['graph TD\nA[', false],
    ['graph TD\nA(', false],
    ['sequenceDiagram\nA->>B:', false],
    ['graph TD\nA[x] --> B[y', false],
    ['graph TD\nA[x]\nB[[y]', false],
    ['graph TD\nA[x] --> B[y]', true],
  ])('%j → %s', (source, complete) => {
    expect(isDiagramComplete(source)).toBe(complete);
  });
});

describe('setDiagramDirection', () => {
  it.each([
    ['flowchart LR\nA-->B', 'TB', 'flowchart TB\nA-->B'],
    ['%% c\ngraph TD\nA-->B', 'LR', '%% c\ngraph LR\nA-->B'],
    ['flowchart\nA-->B', 'TB', 'flowchart\nA-->B'],
    ['flowchart LR\nsubgraph S\ndirection LR\nend', 'TB', 'flowchart TB\nsubgraph S\ndirection LR\nend'],
    ['sequenceDiagram\nA->>B: LR', 'TB', 'sequenceDiagram\nA->>B: LR'],
  ])('%j with %s', (source, direction, expected) => {
    expect(setDiagramDirection(source, direction)).toBe(expected);
  });
});

describe('stripDiagramDirectives', () => {
  it.each([
    ['graph TD\n%%{init: {"themeCSS": "body{display:none}"}}%%\nA-->B', 'graph TD\n\nA-->B'],
    ['%%{ init : {\n"theme": "dark"\n} }%%graph TD', 'graph TD'],
    ['graph TD\nA-->B\n%%{init: {"themeCSS": "x"', 'graph TD\nA-->B\n'],
    ['---\nconfig:\n  themeCSS: "body{}"\n---\nflowchart LR\nA', 'flowchart LR\nA'],
    ['graph TD\n%% a comment\nA-->B', 'graph TD\n%% a comment\nA-->B'],
    // Removing the inner directives joins the rest into new ones.
    ['graph TD\n%%%%%%{q}%%{a}%%%{r}%%%{init: {"themeCSS": "x"}}%%\nA-->B', 'graph TD\n\nA-->B'],
    ['graph TD\n%%{a}%%%%{init: {"theme": "dark"}}%%\nA-->B', 'graph TD\n\nA-->B'],
    ['graph TD\nA-->B %%{x\nC-->D', 'graph TD\nA-->B '],
  ])('%j', (source, expected) => {
    expect(stripDiagramDirectives(source)).toBe(expected);
  });
});

describe('normaliseNodeLabels', () => {
  it.each([
    ['a label over two lines is joined', 'A[Web\n   Server]', 'A[Web · Server]'],
    ['a quoted label over lines keeps its quotes', 'A["Auth\n\n Service"]', 'A["Auth · Service"]'],
    ['a parenthesised part is quoted', 'S[Service (Go)]', 'S["Service (Go)"]'],
    ['quotes inside become single quotes', 'S[The "core" (v2)]', `S["The 'core' (v2)"]`],
    ['a cylinder stays', 'DB[(Postgres)]', 'DB[(Postgres)]'],
    ['an already quoted label stays', 'S["Svc (Go)"]', 'S["Svc (Go)"]'],
    ['a slash is quoted', 'G[API /v1]', 'G["API /v1"]'],
    ['a colon is quoted', 'R[Redis: sessions]', 'R["Redis: sessions"]'],
    ['a plain label stays', 'A[Chat API] --> B[Users]', 'A[Chat API] --> B[Users]'],
    [
      'an edge label with brackets is quoted',
      'graph LR\nA -->|publish(event)| B',
      'graph LR\nA -->|"publish(event)"| B',
    ],
    [
      'a plain or quoted edge label stays',
      'graph LR\nA -->|reads| B -->|"x(y)"| C',
      'graph LR\nA -->|reads| B -->|"x(y)"| C',
    ],
    ['pipes outside flowcharts stay', 'classDiagram\nA <|-- B : make(x) |', 'classDiagram\nA <|-- B : make(x) |'],
  ])('%s', (_name, source, expected) => {
    expect(normaliseNodeLabels(source)).toBe(expected);
  });
});

describe('formatBreakLabels', () => {
  it.each([
    ['title and bullet items', 'A[Cache<br>- reads<br>- writes]', 'A["<b>Cache</b><br>• reads<br>• writes"]'],
    ['quoted label, spaced pieces', 'A["Svc <br> - one"]', 'A["<b>Svc</b><br>• one"]'],
    [
      'a piece after a blank piece is bold',
      'A[Top<br><br>Next<br>plain]',
      'A["<b>Top</b><br><br><b>Next</b><br>plain"]',
    ],
    ['no break leaves the label', 'A[Just text]', 'A[Just text]'],
    ['existing formatting leaves the label', 'A[<b>T</b><br>x]', 'A[<b>T</b><br>x]'],
    ['a cylinder is left alone', 'D[(DB<br>- x)]', 'D[(DB<br>- x)]'],
  ])('%s', (_name, source, expected) => {
    expect(formatBreakLabels(source)).toBe(expected);
  });
});

describe('classifyNode', () => {
  it.each([
    ['UserDB', 'User DB', 'cylinder'],
    ['LB', 'Load Balancer', 'diamond'],
    ['Events', 'Kafka Events', 'hexagon'],
    ['C', 'Web Client', 'rounded'],
    ['Chat', 'Chat API', null],
    ['GW', 'API-GW', 'diamond'],
    ['Bus', 'Event Bus', 'hexagon'],
    ['N', 'notification_queue', 'hexagon'],
    ['SessionCache', 'Sessions', 'cylinder'],
    // Stores win over clients: the cylinder row is tried first.
    ['UserCache', 'User cache', 'cylinder'],
    ['Apps', 'Applications', null],
  ])('%s [%s] → %s', (id, label, shape) => {
    expect(classifyNode(id, label)).toBe(shape);
  });
});

describe('applyNodeShapes', () => {
  const defaultClass = '    classDef default fill:#00ffff1a,stroke:#00ffff,stroke-width:1.5px,color:#eeeeee';

  it('rewrites named nodes into their shapes and defines the classes used after the header', () => {
    const source = [
      'flowchart LR',
      '    C[Web Client] --> LB[Load Balancer]',
      '    LB --> Chat[Chat API]',
      '    Chat --> UserDB["User DB"]',
      '    Chat --> Events[Kafka Events]',
    ].join('\n');
    expect(applyNodeShapes(source, colours).split('\n')).toEqual([
      'flowchart LR',
      defaultClass,
      '    classDef cylinder fill:#ff000033,stroke:#ff0000,stroke-width:2px,color:#eeeeee',
      '    classDef hexagon fill:#ffaa0033,stroke:#ffaa00,stroke-width:2px,color:#eeeeee',
      '    classDef diamond fill:#0000ff33,stroke:#0000ff,stroke-width:2px,color:#eeeeee',
      '    classDef rounded fill:#00ff0033,stroke:#00ff00,stroke-width:2px,color:#eeeeee',
      '    C(Web Client):::rounded --> LB{Load Balancer}:::diamond',
      '    LB --> Chat[Chat API]',
      '    Chat --> UserDB[("User DB")]:::cylinder',
      '    Chat --> Events{{Kafka Events}}:::hexagon',
    ]);
  });

  it('classes nodes the model already shaped, once', () => {
    const out = applyNodeShapes(
      'graph TD\nA[(Store)] --> Q{{Jobs}}\nQ --> D{Route?}\nD --> U(Person)\nX(Y):::custom',
      colours,
    );
    expect(out).toContain('A[(Store)]:::cylinder --> Q{{Jobs}}:::hexagon');
    expect(out).toContain('Q --> D{Route?}:::diamond');
    expect(out).toContain('D --> U(Person):::rounded');
    expect(out).toContain('X(Y):::custom');
    expect(out).not.toContain(':::hexagon:::');
  });

  it('leaves text inside quoted labels alone', () => {
    const out = applyNodeShapes('flowchart LR\nH["hash(key) mod n"] --> S[Shard]', colours);
    expect(out).toContain('H["hash(key) mod n"] --> S[Shard]');
  });

  // Rewriting these broke or changed the diagram: a message or method became "…:::rounded",
  // an edge label a syntax error.
  it.each([
    ['a sequence diagram', 'sequenceDiagram\nClient->>API: getUser(id)\nAPI-->>Client: user(data)'],
    ['a class diagram', 'classDiagram\nclass UserService {\n  +getUser(id) User\n}\nUserService --> UserDB'],
    ['a state diagram behind a comment', '%% states\nstateDiagram-v2\nIdle --> Busy: start(job)'],
  ])('leaves %s alone', (_name, source) => {
    expect(applyNodeShapes(source, colours)).toBe(source);
  });

  it.each([
    ['A[Svc] -->|publish(event)| B[Worker]', 'A[Svc] -->|publish(event)| B[Worker]'],
    ['A[Svc] -- call(x) --> B[Worker]', 'A[Svc] -- call(x) --> B[Worker]'],
    ['A[Svc] -. notify(u) .-> B[Worker]', 'A[Svc] -. notify(u) .-> B[Worker]'],
    ['A[Svc] == sync{x} ==> Q[Queue]', 'A[Svc] == sync{x} ==> Q{{Queue}}:::hexagon'],
    ['A(Web) -->|"send(msg)"| B[Cache]', 'A(Web):::rounded -->|"send(msg)"| B[(Cache)]:::cylinder'],
  ])('edge labels stay as written: %s', (line, expected) => {
    expect(applyNodeShapes(`flowchart LR\n${line}`, colours).split('\n').at(-1)).toBe(expected);
  });

  it('leaves structural lines alone', () => {
    const source = 'flowchart TB\n  subgraph Clients[App Users]\n  end\n  %% DB[Database]';
    expect(applyNodeShapes(source, colours)).toBe(
      `flowchart TB\n${defaultClass}\n  subgraph Clients[App Users]\n  end\n  %% DB[Database]`,
    );
  });

  it('adds no class definitions to a source without a flowchart header', () => {
    const out = applyNodeShapes('sequenceDiagram\nA->>B: hi', colours);
    expect(out).toBe('sequenceDiagram\nA->>B: hi');
  });

  it('defines the classes after every header line', () => {
    const out = applyNodeShapes('graph LR\nA-->B\ngraph TD\nC-->D', colours);
    expect(out.split('\n').filter((l) => l === defaultClass)).toHaveLength(2);
  });
});

describe('hexWithAlpha', () => {
  it.each([
    ['#abc', 0.2, '#aabbcc33'],
    ['#83a598', 0.1, '#83a5981a'],
    ['ffffff', 1, '#ffffffff'],
    ['rgb(1, 2, 3)', 0.2, 'rgb(1, 2, 3)'],
    ['#12345', 0.2, '#12345'],
    ['#ggg', 0.2, '#ggg'],
  ])('%s at %s → %s', (colour, alpha, expected) => {
    expect(hexWithAlpha(colour, alpha)).toBe(expected);
  });
});

describe('readThemeColours', () => {
  it('reads trimmed variables and falls back for empty ones', () => {
    const el = document.createElement('div');
    el.style.setProperty('--theme-bg', '  #101010 ');
    el.style.setProperty('--theme-text', '#fafafa');
    document.body.appendChild(el);
    const read = readThemeColours(el);
    el.remove();
    expect(read.bg).toBe('#101010');
    expect(read.text).toBe('#fafafa');
    expect(read.accent).toBe('#d3869b');
    expect(read.onSemantic).toBe('#fafafa');
  });
});

describe('currentThemeColours', () => {
  it('reads again when the theme changes, and not before a theme applies', () => {
    const root = document.createElement('div');
    root.setAttribute('data-theme', 'A');
    document.body.appendChild(root);
    const sheet = document.createElement('style');
    sheet.textContent = '[data-theme="A"] { --theme-bg: #101010; } [data-theme="B"] { --theme-bg: #202020; }';
    try {
      // The theme's style sheet is not in yet: the fallback is shown, but not kept.
      expect(currentThemeColours(root).bg).toBe('#1d2021');
      document.head.appendChild(sheet);
      expect(currentThemeColours(root).bg).toBe('#101010');
      const reads = vi.spyOn(window, 'getComputedStyle');
      expect(currentThemeColours(root).bg).toBe('#101010');
      expect(reads).not.toHaveBeenCalled();
      root.setAttribute('data-theme', 'B');
      expect(currentThemeColours(root).bg).toBe('#202020');
      root.style.setProperty('--theme-bg', '#303030');
      expect(currentThemeColours(root).bg).toBe('#303030');
      reads.mockRestore();
    } finally {
      sheet.remove();
      root.remove();
    }
  });
});

describe('prepareDiagramSource', () => {
  it('turns the direction, shapes the nodes and keeps directives out', () => {
    const out = prepareDiagramSource(
      'flowchart LR\n%%{init: {"themeCSS": "x"}}%%\nC[Client] --> DB[Orders DB]',
      'TB',
      colours,
    );
    expect(out.startsWith('flowchart TB\n')).toBe(true);
    expect(out).toContain('C(Client):::rounded --> DB[(Orders DB)]:::cylinder');
    expect(out).not.toContain('%%{');
  });
});

describe('postprocessDiagramSvg', () => {
  const svg =
    '<svg id="m" xmlns="http://www.w3.org/2000/svg" onload="alert(1)"><style>#m .node rect{fill:#111}</style>' +
    '<g><path class="flowchart-link edge" d="M0 0L1 1" style="stroke: #f00 !important; stroke-width: 3px"/>' +
    '<rect class="basic" style="fill:#123456;stroke:#654321 ; stroke-width:1px" fill="#000"/>' +
    '<foreignObject width="10" height="10"><div xmlns="http://www.w3.org/1999/xhtml"><span class="nodeLabel"><b>Cache</b><br>• reads</span></div></foreignObject>' +
    '<script>alert(2)</script><a href="javascript:alert(3)"><text>t</text></a></g></svg>';

  function parse(out: string): Element {
    const host = document.createElement('div');
    host.innerHTML = out;
    return host;
  }

  it('adds the label rules at the given size', () => {
    const out = postprocessDiagramSvg(svg, 12, colours);
    const styles = [...parse(out).querySelectorAll('style')].map((s) => s.textContent);
    expect(styles).toHaveLength(2);
    expect(styles[1]).toBe(
      '#m .edgePath .path, #m .flowchart-link { stroke-width: 2.5px; } ' +
        '#m .node .label, #m .node .label p, #m .node .label span { font-weight: 600; font-size: 0.857rem; } ' +
        '#m .edgeLabel, #m .edgeLabel p, #m .edgeLabel span { font-size: 0.714rem; font-weight: 500; } ' +
        '#m .edgeLabel rect { opacity: 0.85; } ' +
        '#m#m .dgs0, #m#m.dgs0 { stroke: #f00 !important; stroke-width: 3px; } ' +
        '#m#m .dgs1, #m#m.dgs1 { fill: #123456; stroke: #654321; stroke-width: 1px; }',
    );
    expect(postprocessDiagramSvg(svg, 6, colours)).toContain('font-size: 0.571rem; font-weight: 500');
    expect(postprocessDiagramSvg('<svg><g/></svg>', 12, colours)).toContain(
      '<style>.edgePath .path, .flowchart-link { stroke-width: 2.5px; }',
    );
  });

  it('gives edges and shapes their colours as attributes', () => {
    const host = parse(postprocessDiagramSvg(svg, 12, colours));
    const edge = host.querySelector('path.flowchart-link')!;
    expect(edge.getAttribute('fill')).toBe('none');
    expect(edge.getAttribute('stroke')).toBe('#eeeeee');
    expect(edge.getAttribute('stroke-width')).toBe('2.5');
    const rect = host.querySelector('rect.basic')!;
    expect(rect.getAttribute('fill')).toBe('#000');
    expect(rect.getAttribute('stroke')).toBe('#654321');
    expect(rect.getAttribute('stroke-width')).toBe('1px');
  });

  it('turns style attributes into classes of its style element and leaves none', () => {
    const host = parse(postprocessDiagramSvg(svg, 12, colours));
    expect(host.querySelectorAll('[style]')).toHaveLength(0);
    expect(host.querySelector('path.flowchart-link')?.getAttribute('class')).toBe('flowchart-link edge dgs0');
    expect(host.querySelector('rect')?.getAttribute('class')).toBe('basic dgs1');
  });

  it('keeps label HTML and drops scripts, handlers and script links', () => {
    const host = parse(postprocessDiagramSvg(svg, 12, colours));
    expect(host.querySelector('foreignObject b')?.textContent).toBe('Cache');
    expect(host.querySelector('foreignObject br')).not.toBeNull();
    expect(host.querySelector('script')).toBeNull();
    expect(host.querySelector('[onload]')).toBeNull();
    expect(host.querySelector('a')?.getAttribute('href') ?? null).toBeNull();
  });

  it('leaves a text without an svg end tag without the style element', () => {
    expect(postprocessDiagramSvg('<p>no svg</p>', 12, colours)).not.toContain('<style>');
  });

  // The first mount of a fresh picture shows the sanitiser's own nodes, later ones parse the
  // markup: every container shows the same, sanitised picture with the page's nonce.
  it('mounts a fresh picture without parsing it again, and the same picture again from its markup', () => {
    const clean = postprocessDiagramSvg(svg, 12, colours);
    const createElement = vi.spyOn(document, 'createElement');
    const templates = () => createElement.mock.calls.filter(([tag]) => tag === 'template').length;
    const hosts = [document.createElement('div'), document.createElement('div')];
    const parsed: number[] = [];
    for (const host of hosts) {
      const before = templates();
      mountSvg(host, clean, 'n0nce');
      parsed.push(templates() - before);
    }
    createElement.mockRestore();
    expect(parsed).toEqual([0, 1]);
    for (const host of hosts) {
      expect(host.querySelectorAll('svg')).toHaveLength(1);
      expect([...host.querySelectorAll('style')].map((s) => s.getAttribute('nonce'))).toEqual(['n0nce', 'n0nce']);
      expect(host.querySelector('foreignObject b')?.textContent).toBe('Cache');
      expect(host.querySelector('script, [onload]')).toBeNull();
      expect(host.querySelector('svg')!.ownerDocument).toBe(document);
    }
    expect(hosts[0].innerHTML).toBe(hosts[1].innerHTML);
  });
});

describe('diagram size', () => {
  const chain = (n: number) =>
    `flowchart TB\n${Array.from({ length: n - 1 }, (_, i) => `  N${i}[Node ${i}] --> N${i + 1}`).join('\n')}`;
  it.each([
    [
      'a chain with labels',
      'flowchart LR\n  A[Web Client] -->|calls(x)| B{Gateway}\n  B --> C[(DB)]:::cylinder & D((Cache))',
      4,
    ],
    ['repeated ids count once', 'graph TD\nA-->B\nB-->A\nA --- C', 3],
    [
      'edge text and structure are not nodes',
      'flowchart TB\n  subgraph S[Zone]\n  A -- reads from --> B\n  end\n  classDef x fill:#fff\n  class A x',
      2,
    ],
    ['a sequence diagram counts its statements', 'sequenceDiagram\n  A->>B: hi\n  B-->>A: ok', 2],
    ['120 nodes', chain(120), 120],
  ])('%s', (_name, source, size) => {
    expect(diagramSize(source)).toBe(size);
  });

  it.each([
    [chain(MAX_DIAGRAM_NODES), false],
    [chain(MAX_DIAGRAM_NODES + 1), true],
    [`flowchart TB\n  A[${'x'.repeat(16 * 1024)}] --> B`, true],
  ])('too large to draw: %#', (source, large) => {
    expect(isDiagramTooLarge(source)).toBe(large);
  });
});

describe('applyLayoutStyle', () => {
  // As browsers do once a nonce-carrying element is in the document: the attribute reads empty.
  const hideNonce = (el: HTMLElement) => {
    Object.defineProperty(el, 'nonce', { value: el.getAttribute('nonce'), configurable: true });
    el.setAttribute('nonce', '');
  };
  const layoutStyles = () =>
    [...document.head.querySelectorAll('style')].filter((s) => s.textContent?.includes('dmermaid-'));

  it("changes the page's style sheets only when the label size changes, also with hidden nonces", () => {
    const page = document.createElement('style');
    page.setAttribute('nonce', 'n0nce');
    document.head.append(page);
    hideNonce(page);
    try {
      applyLayoutStyle(12);
      const [first] = layoutStyles();
      hideNonce(first);
      applyLayoutStyle(12);
      expect(layoutStyles()).toEqual([first]);
      applyLayoutStyle(14);
      expect(layoutStyles()).toHaveLength(1);
      expect(layoutStyles()[0]).not.toBe(first);
      expect(layoutStyles()[0].getAttribute('nonce')).toBe('n0nce');
    } finally {
      page.remove();
      for (const s of layoutStyles()) s.remove();
    }
  });
});
