// Served by the build's reduce-emojibase-data plugin (tools/page-build/dataset-reduction.ts).
declare module "virtual:prejoined-catalogue" {
  const catalogue: import("./prejoined").PrejoinedCatalogue;
  export default catalogue;
}
