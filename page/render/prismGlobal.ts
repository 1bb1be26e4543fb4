// The extra grammars of prismjs register themselves on a global Prism: give them the instance the
// highlighter uses. Imported before those grammars.
import { Prism } from 'prism-react-renderer';

(globalThis as { Prism?: unknown }).Prism = Prism;
