// The web view's own clipboard (`navigator.clipboard`), the page's fallback when the host's fails.
// A test that wants every copy to fail takes it away; `restoreWebClipboard` after each test puts it
// back as it stood.

let taken: PropertyDescriptor | undefined;

export function takeAwayWebClipboard(): void {
  taken ??= Object.getOwnPropertyDescriptor(navigator, "clipboard") ?? { value: undefined, configurable: true };
  Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
}

export function restoreWebClipboard(): void {
  if (taken) Object.defineProperty(navigator, "clipboard", taken);
  taken = undefined;
}
