import { APP_VERSION as COMPILED_APP_VERSION, SERVICES } from "virtual:compiled-config";

// The configuration compiled into the page: the application's version (config/version.txt) and the
// remote services' base addresses (config/services.json, or the file PICTORIUM_SERVICES_JSON
// names). The host's build compiles the same files, so both halves carry the same values.

/** Shown on the settings page and sent with the update check. */
export const APP_VERSION: string = COMPILED_APP_VERSION;

/** The maker's API, whose path is "/emojiApi"; any "/" at the end of the configured text is dropped. */
export const API_BASE_URL: string = SERVICES.API_BASE_URL.replace(/\/+$/, "");
/** The optimizer service: "/webhook/" and the deployment's service identifier. */
export const OPTIMIZER_SERVICE_URL: string = SERVICES.OPTIMIZER_SERVICE_URL;
/** Origin of the animated-emoji images; one of the two hosts the host downloads from. */
export const ANIMATED_GIF_BASE_URL: string = SERVICES.ANIMATED_GIF_BASE_URL;
/** Origin of the platform preview images. */
export const PREVIEW_IMAGE_BASE_URL: string = SERVICES.PREVIEW_IMAGE_BASE_URL;
/** Origin of the GIF resources; the other host the host downloads from. */
export const GIF_RESOURCE_BASE_URL: string = SERVICES.GIF_RESOURCE_BASE_URL;
