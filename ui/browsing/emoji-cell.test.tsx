import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { emojiByHexcode, type EmojiRecord } from "../catalogue";
import { EmojiGrid } from "./emoji-cell";

// The grid builds its cells itself and keeps them between lists; what it shows must be exactly what
// a cell per record, built afresh, would show.

afterEach(cleanup);

const record = (hexcode: string) => emojiByHexcode.get(hexcode)!;
const [GRINNING, SMILEY, THUMBS_UP, HEART, SKIN_TONE] = ["1F600", "1F603", "1F44D", "2764", "1F44D-1F3FD"].map(record);

function expectCells(grid: Element, records: readonly EmojiRecord[]) {
  expect(grid.innerHTML).toBe(
    records
      .map((r) => `<div class="emoji-cell" role="button" tabindex="0" title="${r.labelZh || r.labelEn}"><span class="emoji-symbol">${r.emoji}</span></div>`)
      .join(""),
  );
}

describe("EmojiGrid", () => {
  it.each([
    ["a list that shrinks", [GRINNING, SMILEY, THUMBS_UP, HEART], [SMILEY, HEART]],
    ["a list that grows", [SMILEY], [GRINNING, SMILEY, THUMBS_UP]],
    ["a list turned round", [GRINNING, SMILEY, THUMBS_UP], [THUMBS_UP, SMILEY, GRINNING]],
    ["a list emptied", [GRINNING, SKIN_TONE], []],
    ["a list with a record twice", [GRINNING], [HEART, GRINNING, HEART]],
  ])("shows exactly the records' cells after %s", (_, before, after) => {
    const onActivate = vi.fn();
    const { container, rerender } = render(<EmojiGrid records={before} onActivate={onActivate} />);
    const grid = container.querySelector(".emoji-grid")!;
    expectCells(grid, before);
    rerender(<EmojiGrid records={after} onActivate={onActivate} />);
    expectCells(grid, after);
    // Each cell activates its own record, by position, also a record's second cell.
    after.forEach((r, index) => {
      fireEvent.click(grid.children[index]);
      expect(onActivate).toHaveBeenLastCalledWith(r);
    });
  });

  it("moves a record's cell into the next list that shows it instead of building another", () => {
    const first = render(<EmojiGrid records={[GRINNING, SMILEY]} onActivate={() => {}} />);
    const cell = first.container.querySelector(".emoji-cell");
    first.unmount();
    const second = render(<EmojiGrid records={[THUMBS_UP, GRINNING]} onActivate={() => {}} />);
    expect(second.container.querySelectorAll(".emoji-cell")[1]).toBe(cell);
  });

  it("gives two grids on screen at once a cell each for a record they share", () => {
    const { container } = render(
      <>
        <EmojiGrid records={[GRINNING, SMILEY]} onActivate={() => {}} />
        <EmojiGrid records={[SMILEY]} onActivate={() => {}} />
      </>,
    );
    const [one, two] = container.querySelectorAll(".emoji-grid");
    expectCells(one, [GRINNING, SMILEY]);
    expectCells(two, [SMILEY]);
  });
});
