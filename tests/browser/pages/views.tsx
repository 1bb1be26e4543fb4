// Pages of the browser tests: single views of the page mounted on their own, wired to the mock
// core the way the shell wires them. `?view=` picks one.
import { useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { FinalAnswerView } from '../../../page/answers/AnswerViews';
import { commands, getVersion, type GeneratedSolution, type Mode } from '../../../page/bridge';
import { AppMark, PlatformSupportBadge, UpdateBanner, UpdateNotice, VersionFooter } from '../../../page/shared';
import {
  createStreamingSolutionParser,
  createTextStore,
  listenWithTypewriter,
  StreamingSolutionFromStore,
  StreamingSolutionView,
} from '../../../page/streaming';
import { orderSolutionKeys } from '../../../page/workflow/demo';
import '../../../page/theme/index.css';

const params = new URLSearchParams(location.search);
document.documentElement.setAttribute('data-theme', params.get('theme') ?? 'GitHubDark');

function SharedViews() {
  const [appVersion, setAppVersion] = useState('');
  const [latestVersion, setLatestVersion] = useState('');
  const [dismissed, setDismissed] = useState(false);
  useEffect(() => {
    getVersion().then(setAppVersion, () => {});
    commands.checkLatestVersion().then(
      (v) => setLatestVersion(v.trim()),
      () => {},
    );
  }, []);
  return (
    <div style={{ position: 'relative', height: '100%' }}>
      <header
        style={{ height: 'var(--header-height)', display: 'flex', alignItems: 'center', gap: 8, padding: '0 10px' }}
      >
        <AppMark size="var(--icon-svg)" />
        <span style={{ flex: 1 }}>Tindrel</span>
        <PlatformSupportBadge />
      </header>
      <UpdateBanner
        appVersion={appVersion}
        latestVersion={latestVersion}
        dismissed={dismissed}
        onDismiss={() => setDismissed(true)}
      />
      <section aria-label="panel" style={{ marginTop: 40, padding: 10 }}>
        <UpdateNotice appVersion={appVersion} latestVersion={latestVersion} />
        <VersionFooter appVersion={appVersion} latestVersion={latestVersion} />
      </section>
    </div>
  );
}

// A generation as the shell runs it: chunks through the typewriter into the store, the reply
// shown once the typewriter has caught up.
function Generation() {
  const mode = (params.get('mode') ?? 'coding') as Mode;
  const [store] = useState(() => createTextStore());
  const [final, setFinal] = useState<GeneratedSolution | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    let stop: (() => Promise<void>) | undefined;
    (async () => {
      const { buffer, unlisten } = await listenWithTypewriter(
        'generate:chunk',
        (t) => mounted.current && store.set(t),
        mounted,
      );
      stop = unlisten;
      try {
        const reply = await commands.generateSolution({
          problem: {
            problem_found: true,
            title: 't',
            description: 'd',
            constraints: [],
            examples: [],
            test_cases: [],
            missing_info: [],
            inferred_parts: [],
          },
          mode,
          model: 'gpt-5.4',
          language: 'English',
          programmingLanguage: 'python',
          designLevel: 'Senior',
          verbosity: 'normal',
        });
        await buffer.finish();
        if (mounted.current) setFinal(reply);
      } catch (e) {
        console.warn('generation failed:', e);
      } finally {
        buffer.abort();
        await unlisten();
        store.set('');
      }
    })();
    return () => {
      mounted.current = false;
      void stop?.();
    };
  }, [mode, store]);
  return (
    <div style={{ height: '100vh' }}>
      {final ? (
        <FinalAnswerView
          solution={final}
          codeTheme="oneDark"
          codeLanguage="python"
          diagramDirection="TB"
          themeKey="GitHubDark"
        />
      ) : (
        <StreamingSolutionFromStore store={store} mode={mode} diagramDirection="TB" themeKey="GitHubDark" />
      )}
    </div>
  );
}

// The streaming view fed directly, for measurements: window.__bench.show(text) draws one step
// synchronously and returns its cost in ms (render, commit and layout); parse(text) times the
// streaming parse of one step alone.
function Bench() {
  const mode = (params.get('mode') ?? 'system-design') as Mode;
  const [text, setText] = useState('');
  useEffect(() => {
    const parse = createStreamingSolutionParser();
    (window as unknown as { __bench: unknown }).__bench = {
      show(t: string, layout = true) {
        const start = performance.now();
        flushSync(() => setText(t));
        if (layout) void document.body.offsetHeight;
        return performance.now() - start;
      },
      parse(t: string) {
        const start = performance.now();
        parse(t, mode);
        return performance.now() - start;
      },
      // The text a demo replay types: the answer as the demo mode hands it to the typewriter.
      demoText(answer: Record<string, unknown>) {
        return JSON.stringify(orderSolutionKeys(answer, mode), null, 2);
      },
      jsonParse(t: string) {
        const start = performance.now();
        JSON.parse(t);
        return performance.now() - start;
      },
    };
  }, [mode]);
  return (
    <div style={{ height: '100vh' }}>
      <StreamingSolutionView streamingContent={text} mode={mode} diagramDirection="TB" themeKey="GitHubDark" />
    </div>
  );
}

const views = { shared: SharedViews, generation: Generation, bench: Bench } as const;
const View = views[(params.get('view') ?? 'shared') as keyof typeof views] ?? SharedViews;
createRoot(document.getElementById('root')!).render(<View />);
