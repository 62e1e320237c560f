// The peer's code without its data, to tell its code's heap from its data's.
export { init, SearchIndex } from "emoji-mart";
