// The peer as an app would ship it: its data set compiled into the module beside its search.
import data from "@emoji-mart/data";
export { init, SearchIndex } from "emoji-mart";
export { data };
