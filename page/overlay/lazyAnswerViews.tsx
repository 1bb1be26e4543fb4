// The answer views, loaded after the window is shown (or when first drawn, if that is sooner).
import { lazy, Suspense, type ComponentProps, type ComponentType, type JSX } from 'react';

type Views = typeof import('./answerViews');

let loaded: Views | null = null;
let loading: Promise<Views> | null = null;

export function loadAnswerViews(): Promise<Views> {
  loading ??= import('./answerViews').then((views) => (loaded = views));
  return loading;
}

// Once the chunk is in, a view drawn for the first time does not suspend: React takes a
// thenable that settles synchronously as already resolved.
function deferred<P extends object>(pick: (views: Views) => ComponentType<P>, name: string) {
  const Lazy = lazy<ComponentType<P>>(() => {
    if (loaded) {
      const module = { default: pick(loaded) };
      return { then: (resolve: (m: typeof module) => void) => resolve(module) } as unknown as Promise<typeof module>;
    }
    return loadAnswerViews().then((views) => ({ default: pick(views) }));
  });
  const View = (props: P) => (
    <Suspense fallback={null}>
      <Lazy {...(props as P & JSX.IntrinsicAttributes)} />
    </Suspense>
  );
  View.displayName = name;
  return View;
}

export const FinalAnswerView = deferred<ComponentProps<Views['FinalAnswerView']>>(
  (v) => v.FinalAnswerView,
  'FinalAnswerView',
);
export const StreamingSolutionFromStore = deferred<ComponentProps<Views['StreamingSolutionFromStore']>>(
  (v) => v.StreamingSolutionFromStore,
  'StreamingSolutionFromStore',
);
export const SolutionView = deferred<ComponentProps<Views['SolutionView']>>((v) => v.SolutionView, 'SolutionView');
export const CopyAllButton = deferred<ComponentProps<Views['CopyAllButton']>>((v) => v.CopyAllButton, 'CopyAllButton');
