// Figures the status bar shows beside a streaming answer.

// A debug or enhance answer is expected to be about 1.25 times the old one; never above 95 %.
export function iterationPercent(streamedLength: number, previousAnswerSize: number): number {
  return Math.min(95, Math.round((streamedLength / (1.25 * previousAnswerSize)) * 100));
}

export function streamedKilobytes(streamedLength: number): number {
  return Math.round(streamedLength / 1024);
}
