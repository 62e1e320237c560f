// Values the remote services answer, as far as the page reads them.

// The payload of a successful update check, checked where it arrives (remote-api.ts): a field that
// is absent or of another type reads as false or "".
export interface UpdateInfo {
  hasUpdate: boolean;
  // Texts the settings page shows, cut to a length it lays out at once.
  latestVersion: string;
  releaseNotes: string;
  // The address as sent, never cut.
  downloadUrl: string;
}

// The request options of the maker's API: method, headers as name-value pairs, body.
export interface ApiRequestInit {
  method?: string;
  headers?: Readonly<Record<string, string>>;
  body?: string;
}
