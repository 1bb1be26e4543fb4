// Keeps a render failure inside the part of the page that failed: the rest stays usable and the
// user sees what went wrong with a way back.
import { Component, type ErrorInfo, type ReactNode } from 'react';

export interface ErrorBoundaryProps {
  children: ReactNode;
  // Called by Reset before the children are drawn again, to clear what made them fail.
  onReset?: () => void;
  // A change (a new answer) draws the children again without a Reset.
  resetKey?: unknown;
  onError?: (error: unknown, info: ErrorInfo) => void;
}

interface ErrorBoundaryState {
  error: { value: unknown } | null;
  resetKey: unknown;
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null, resetKey: this.props.resetKey };

  static getDerivedStateFromError(error: unknown): Partial<ErrorBoundaryState> {
    return { error: { value: error } };
  }

  static getDerivedStateFromProps(
    props: ErrorBoundaryProps,
    state: ErrorBoundaryState,
  ): Partial<ErrorBoundaryState> | null {
    if (props.resetKey === state.resetKey) return null;
    return { error: null, resetKey: props.resetKey };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    this.props.onError?.(error, info);
  }

  private reset = () => {
    this.props.onReset?.();
    this.setState({ error: null });
  };

  render(): ReactNode {
    if (!this.state.error) return this.props.children;
    return (
      <div
        className="error-boundary"
        role="alert"
        style={{
          margin: 16,
          padding: 16,
          borderRadius: 8,
          border: '1px solid var(--theme-danger)',
          background: 'var(--bg-effective, var(--theme-bg))',
          color: 'var(--theme-text)',
          textAlign: 'center',
          pointerEvents: 'auto',
          maxHeight: 'calc(100% - 32px)',
          overflow: 'auto',
          boxSizing: 'border-box',
        }}
      >
        <div style={{ fontWeight: 600, color: 'var(--theme-danger)', marginBottom: 8 }}>Something went wrong</div>
        <pre
          className="error-boundary-message"
          style={{
            margin: '0 0 12px',
            whiteSpace: 'pre-wrap',
            overflowWrap: 'anywhere',
            fontFamily: 'var(--font-mono)',
            fontSize: 'var(--fs-sm)',
          }}
        >
          {errorMessage(this.state.error.value)}
        </pre>
        <button type="button" className="embossed-btn" onClick={this.reset}>
          Reset
        </button>
      </div>
    );
  }
}
