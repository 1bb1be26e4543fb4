// The one running job of the workflow and its cancellation.

export type JobType = 'solve' | 'generate' | 'debug' | 'enhance';

export interface Job {
  id: string;
  type: JobType;
  abortController: AbortController;
  startTime: number;
}

export function createJob(idPrefix: string, type: JobType, now: number): Job {
  return { id: `${idPrefix}${now}`, type, abortController: new AbortController(), startTime: now };
}

export function isCancelled(job: Job): boolean {
  return job.abortController.signal.aborted;
}

// The slot holds at most one job. Taking it aborts the previous holder; a finished or cancelled
// flow may only release the slot while it still holds its own job.
export class JobSlot {
  private job: Job | null = null;

  get current(): Job | null {
    return this.job;
  }

  // Returns true when a running job was cancelled to make room.
  take(job: Job): boolean {
    const previous = this.job;
    if (previous) previous.abortController.abort();
    this.job = job;
    return previous !== null;
  }

  cancel(): void {
    this.job?.abortController.abort();
    this.job = null;
  }

  // True while the slot is empty or holds `job`: then the flow may still touch shared state.
  ownedBy(job: Job): boolean {
    return this.job === null || this.job === job;
  }

  release(job: Job): void {
    if (this.job === job) this.job = null;
  }
}
