// What JSON gives for `{...}`, from the store, the network or a data file: its members are
// unchecked until the reader's guard has looked at each one it uses.
export type JsonObject = { readonly [member: string]: unknown };

/** True for an object that is neither null nor a list. */
export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
