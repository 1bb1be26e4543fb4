import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { prefetchDiagramRenderer } from './render/diagram/prefetch';
import './theme/index.css';

createRoot(document.getElementById('root')!).render(<App />);
prefetchDiagramRenderer();
