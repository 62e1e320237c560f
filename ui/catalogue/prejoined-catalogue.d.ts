// Served by the build's reduce-emojibase-data plugin (dataset-reduction.ts).
declare module "virtual:prejoined-catalogue" {
  const catalogue: import("./prejoined").PrejoinedCatalogue;
  export default catalogue;
}
