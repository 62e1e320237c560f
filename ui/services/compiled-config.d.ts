// Served by the build's compiled-config plugin (tools/page-build/config-plugin.ts) from config/version.txt and the
// service addresses file.
declare module "virtual:compiled-config" {
  export const APP_VERSION: string;
  export const SERVICES: import("../../tools/page-build/config-plugin").ServiceConfig;
}
