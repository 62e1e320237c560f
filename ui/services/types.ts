// Values the remote services answer, as far as the page reads them.

// The payload of a successful update check. Handed to the settings page as it arrives, unchecked:
// the page reads each field itself.
export interface UpdateInfo {
  hasUpdate: boolean;
  latestVersion: string;
  releaseNotes?: string;
  downloadUrl?: string;
}

// The request options of the maker's API: method, headers as name-value pairs, body.
export interface ApiRequestInit {
  method?: string;
  headers?: Readonly<Record<string, string>>;
  body?: string;
}
