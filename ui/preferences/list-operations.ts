import {
  DEFAULT_FEATURE_VISIBILITY,
  MAX_EMOJI_SIZE,
  MIN_EMOJI_SIZE,
  OPTIMIZER_HISTORY_LIMIT,
} from "./constants";
import { isJsonObject } from "../shared/json-object";
import type { FeatureVisibility, OptimizerHistoryItem, StoredOptimizerHistoryItem } from "./types";

// Pure helpers of the persisted lists: how stored values are cleaned and how a list changed in
// this run is merged with the stored one.

// The non-empty strings of an array, in order, at most `max` of them; any other value is empty.
export function sanitizeStringList(value: unknown, max?: number): string[] {
  if (!Array.isArray(value)) return [];
  const strings = value.filter((item): item is string => typeof item === "string" && item !== "");
  return max === undefined ? strings : strings.slice(0, max);
}

// The elements of a then of b, each value once at the place of its first appearance.
export function mergeUnique<T>(a: readonly T[], b: readonly T[], max?: number): T[] {
  const merged = [...new Set([...a, ...b])];
  return max === undefined ? merged : merged.slice(0, max);
}

// The first 50 stored elements. Items are taken as they stand, not checked field by field; an
// element that is not an object has nothing to show and is left out.
export function sanitizeOptimizerHistory(value: unknown): StoredOptimizerHistoryItem[] {
  if (!Array.isArray(value)) return [];
  return value.slice(0, OPTIMIZER_HISTORY_LIMIT).filter(isJsonObject);
}

// A stored field as text: numbers still read as what they were; anything else shows nothing.
function fieldText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

// What the page shows of a stored item, each field checked: one missing or of another type is
// shown as nothing rather than reaching the view (an object there would break rendering).
export function shownHistoryItem(item: StoredOptimizerHistoryItem): OptimizerHistoryItem {
  const { id, input, output, createdAt } = item;
  return {
    id: typeof id === "string" || typeof id === "number" ? String(id) : undefined,
    input: fieldText(input),
    output: fieldText(output),
    createdAt: typeof createdAt === "number" ? createdAt : undefined,
  };
}

// The defaults overlaid with the members of a stored object; unknown members are kept so that
// they are written back. Anything that is not an object leaves the defaults.
export function overlayFeatureVisibility(value: unknown): FeatureVisibility {
  return isJsonObject(value) ? { ...DEFAULT_FEATURE_VISIBILITY, ...value } : { ...DEFAULT_FEATURE_VISIBILITY };
}

export function clampEmojiSize(pixels: number): number {
  return Math.min(MAX_EMOJI_SIZE, Math.max(MIN_EMOJI_SIZE, pixels));
}

// Creation time in ms, "-", then the first six base-36 digits after the point of a random
// fraction (fewer when its expansion is shorter).
export function makeOptimizerHistoryId(nowMs: number, randomFraction: number): string {
  const digits = randomFraction.toString(36).split(".")[1] ?? "";
  return `${nowMs}-${digits.slice(0, 6)}`;
}
