// Frame timing the Chromium page benchmarks share. A frame counts as painted in the task that
// follows its animation-frame callbacks: a message posted from requestAnimationFrame is delivered
// once the frame's style, layout and paint have run.

// Runs in the page (`page.evaluate(armKeystrokeProbe, selector)`): arms a one-shot probe on the
// field `selector`; `window.__keystroke` then resolves with the milliseconds from the next keydown's
// time stamp to the frame painted after the field's input was handled.
export function armKeystrokeProbe(selector) {
  const field = document.querySelector(selector);
  window.__keystroke = new Promise((resolve) => {
    field.addEventListener(
      "keydown",
      (event) => {
        const start = event.timeStamp;
        field.addEventListener(
          "input",
          () =>
            requestAnimationFrame(() => {
              const channel = new MessageChannel();
              channel.port1.onmessage = () => resolve(performance.now() - start);
              channel.port2.postMessage(0);
            }),
          { once: true },
        );
      },
      { once: true },
    );
  });
}

// Resolves once `page` has run its next animation frame.
export const nextFrame = (page) => page.waitForFunction(() => new Promise((r) => requestAnimationFrame(() => r(true))));
