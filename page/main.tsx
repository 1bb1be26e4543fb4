import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { prefetchDiagramRenderer } from './render/diagram/prefetch';
import './theme/index.css';

// Mounted at once rather than in a later task: the start-up's first commands go out as soon as
// the script has run, before the load event and the first frame.
const root = createRoot(document.getElementById('root')!);
flushSync(() => root.render(<App />));
prefetchDiagramRenderer();
