// The answer views with what they draw with (Markdown, highlighting, diagrams): one chunk that
// the home screen does without.
export { FinalAnswerView } from '../answers/AnswerViews';
export { CopyAllButton } from '../answers/CopyAllButton';
export { SolutionView, StreamingSolutionFromStore } from '../streaming/StreamingSolutionView';
