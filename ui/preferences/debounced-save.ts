// A save that waits for a quiet time: each value scheduled restarts the wait, at whose end `flush`
// runs; `take` ends the wait early. Only the latest value is held.
export interface DebouncedSave<T> {
  // Holds value for the save and restarts the wait.
  schedule(value: T): void;
  // Holds value in place of the one held; the wait, if any, goes on.
  hold(value: T): void;
  // Ends the wait and answers the value held, if any, which is held no longer.
  take(): T | null;
  // Holds nothing any more if value is the one held.
  release(value: T): void;
  // Ends the wait and holds nothing.
  drop(): void;
}

export function debouncedSave<T>(delayMs: number, flush: () => void): DebouncedSave<T> {
  let held: T | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  function cancel() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }
  return {
    schedule(value) {
      held = value;
      cancel();
      timer = setTimeout(flush, delayMs);
    },
    hold(value) {
      held = value;
    },
    take() {
      cancel();
      const value = held;
      held = null;
      return value;
    },
    release(value) {
      if (held === value) held = null;
    },
    drop() {
      cancel();
      held = null;
    },
  };
}
