// The highlighter's Prism with the grammars its bundle lacks.
import './prismGlobal';
import 'prismjs/components/prism-java';
import 'prismjs/components/prism-csharp';
import 'prismjs/components/prism-bash';
import 'prismjs/components/prism-http';
import { Prism } from 'prism-react-renderer';

export { Prism };
